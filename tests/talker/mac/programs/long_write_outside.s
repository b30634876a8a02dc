| A long write outside memory is dropped and ends the run at the end of the slice.
    .text
    move.l  #0x11223344,0x500000
loop:
    addq.l  #1,%d1
    bra.s   loop
