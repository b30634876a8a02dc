| Reports the active stack pointer, the user stack pointer and the status register.
    .text
    move.l  %sp,%d0
    move.l  %usp,%a1
    move.w  %sr,%d2
    tst.w   0x2DD2E
