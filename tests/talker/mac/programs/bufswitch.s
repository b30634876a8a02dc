| Only a byte write to 0x3FFFE0 calls the buffer switch.
    .text
    move.w  #0x1234,0x3FFFE0
    move.l  #0x11223344,0x3FFFE0
    move.b  #0x56,0x3FFFE0
    move.b  #0x78,0x3FFFE1
    tst.w   0x2DD2E
