| A few small computations that use most instruction groups. Results go to 0x3000 onward:
|   0x3000  8 words sorted ascending (insertion sort of the table below, signed compare)
|   0x3010  long: 0x1234 * 0x5678 with MULU, word: DIVU 100000 / 7 quotient, word remainder
|   0x3018  long: MULS -300 * 25, long: DIVS -1000 / 7 (remainder:quotient)
|   0x3020  byte: 0x19 + 0x28 + 0x77 in BCD (ABCD chain, X cleared first), byte: final X
|   0x3022  byte: 0x42 - 0x17 in BCD (SBCD)
|   0x3024  word: number of set bits in 0xB6D1F00F (BTST loop)
|   0x3026  long: 0x80000001 rotated left 5 (ROL), long: ASR of -1024 by 3
|   0x302E  "olleh" (the string "hello" reversed with -(An) and (An)+)
|   0x3034  long: sum 1..100 with DBRA, long: EXT/SWAP mix
| Ends by reading the word at 0x2DD2E.
    .text
    | insertion sort
    lea     table(%pc),%a0
    lea     0x3000,%a1
    moveq   #7,%d0
copyt:
    move.w  (%a0)+,(%a1)+
    dbra    %d0,copyt
    lea     0x3000,%a0
    moveq   #1,%d1              | i
outer:
    move.w  %d1,%d2
    add.w   %d2,%d2
    move.w  0(%a0,%d2.w),%d3    | key
    move.w  %d1,%d4             | j = i
inner:
    tst.w   %d4
    beq.s   place
    move.w  %d4,%d2
    add.w   %d2,%d2
    move.w  -2(%a0,%d2.w),%d5
    cmp.w   %d3,%d5
    ble.s   place
    move.w  %d5,0(%a0,%d2.w)
    subq.w  #1,%d4
    bra.s   inner
place:
    move.w  %d4,%d2
    add.w   %d2,%d2
    move.w  %d3,0(%a0,%d2.w)
    addq.w  #1,%d1
    cmp.w   #8,%d1
    blt.s   outer

    | multiply and divide
    move.w  #0x1234,%d0
    mulu.w  #0x5678,%d0
    move.l  %d0,0x3010
    move.l  #100000,%d0
    divu.w  #7,%d0
    move.w  %d0,0x3014
    swap    %d0
    move.w  %d0,0x3016
    move.w  #-300,%d0
    muls.w  #25,%d0
    move.l  %d0,0x3018
    move.l  #-1000,%d0
    divs.w  #7,%d0
    move.l  %d0,0x301C

    | BCD
    andi.b  #0xEF,%ccr          | clear X
    moveq   #0x19,%d0
    moveq   #0x28,%d1
    abcd    %d1,%d0
    moveq   #0x77,%d1
    abcd    %d1,%d0
    scs     %d2
    move.b  %d0,0x3020
    move.b  %d2,0x3021
    andi.b  #0xEF,%ccr
    moveq   #0x42,%d0
    moveq   #0x17,%d1
    sbcd    %d1,%d0
    move.b  %d0,0x3022

    | bit count
    move.l  #0xB6D1F00F,%d0
    moveq   #0,%d1
    moveq   #31,%d2
bits:
    btst    %d2,%d0
    beq.s   nobit
    addq.w  #1,%d1
nobit:
    dbra    %d2,bits
    move.w  %d1,0x3024

    | shifts
    move.l  #0x80000001,%d0
    rol.l   #5,%d0
    move.l  %d0,0x3026
    move.l  #-1024,%d0
    asr.l   #3,%d0
    move.l  %d0,0x302A

    | string reverse
    lea     hello+5(%pc),%a0
    lea     0x302E,%a1
    moveq   #4,%d0
rev:
    move.b  -(%a0),(%a1)+
    dbra    %d0,rev

    | sum with DBRA, EXT and SWAP
    moveq   #0,%d0
    moveq   #99,%d1
sum:
    move.w  %d1,%d2
    addq.w  #1,%d2
    ext.l   %d2
    add.l   %d2,%d0
    dbra    %d1,sum
    move.l  %d0,0x3034
    move.w  #0xFF80,%d3
    ext.l   %d3
    swap    %d3
    move.l  %d3,0x3038

    tst.w   0x2DD2E
stop:
    bra.s   stop

table:
    .word   5, -3, 1200, 0, -32768, 77, 77, 32767
hello:
    .ascii  "hello"
    .even
