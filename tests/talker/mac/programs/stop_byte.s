| A byte read of the stop address only marks the run stopped.
    .text
    tst.b   0x2DD2E
loop:
    addq.l  #1,%d1
    bra.s   loop
