| Loop-heavy: a tight counted loop of register arithmetic and a branch; never stops.
    .text
start:
    moveq   #0,%d0
    move.l  #1000000,%d1
loop:
    addq.l  #3,%d0
    eor.l   %d1,%d0
    subq.l  #1,%d1
    bne.s   loop
    bra.s   start
