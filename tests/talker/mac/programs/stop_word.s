| A word read of the stop address ends the run after this instruction; A0 holds where the PC
| must then be.
    .text
    lea     after(%pc),%a0
    tst.w   0x2DD2E
after:
    addq.l  #1,%d1
    bra.s   after
