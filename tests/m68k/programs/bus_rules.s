| One access of each kind, for a bus that records them:
| long read, long write, byte write, word read, MOVEM.L of two registers to memory, then the
| word read of 0x2DD2E.
    .text
    move.l  (%a0),%d0
    move.l  %d0,(%a1)
    move.b  %d0,(%a2)
    move.w  (%a3),%d1
    movem.l %d0-%d1,-(%a4)
    tst.w   0x2DD2E
