| A word read outside memory gives 0 and ends the run at the end of the slice.
    .text
    move.w  0x500000,%d0
loop:
    addq.l  #1,%d1
    bra.s   loop
