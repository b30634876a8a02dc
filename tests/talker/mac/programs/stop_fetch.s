| Jumping to the stop address: the fetch of the instruction there is a word read of it.
    .text
    jmp     0x2DD2E
