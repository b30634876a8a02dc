| Jumps to an odd address: an address error through the vector at 0x0C.
    .text
    jmp     0x10001
