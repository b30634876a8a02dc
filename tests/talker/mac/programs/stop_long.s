| A long read of the stop address only marks the run stopped: the counter loop after it runs to
| the end of the slice.
    .text
    tst.l   0x2DD2E
loop:
    addq.l  #1,%d1
    bra.s   loop
