; Runs for ever: the instruction limit ends it.
        cpu     8086
        org     100h
.again: jmp     .again
