| Byte reads outside memory: 0xEB at 0xEFFFFE, 0 elsewhere, and no stop; then a byte write
| outside (dropped, no stop) and the word read of the stop address.
    .text
    move.b  0xEFFFFE,%d0
    move.b  0xEFE1FE,%d1
    move.b  0x500000,%d2
    move.b  #0x77,0x500000
    tst.w   0x2DD2E
