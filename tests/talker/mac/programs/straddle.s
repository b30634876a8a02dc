| A long read and write that start inside memory and run past its end (memory of 0x420000
| bytes): the missing bytes read as 0 and are not written.
    .text
    move.l  0x41FFFE,%d0
    move.l  #0xA1B2C3D4,0x41FFFE
    tst.w   0x2DD2E
