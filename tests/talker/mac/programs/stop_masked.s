| Addresses have 24 lines: 0xFF02DD2E is the stop address 0x2DD2E.
    .text
    lea     after(%pc),%a0
    tst.w   0xFF02DD2E
after:
    addq.l  #1,%d1
    bra.s   after
