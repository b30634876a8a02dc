| A byte write outside memory is dropped and does not end the run.
    .text
loop:
    move.b  #1,0x500000
    bra.s   loop
