; The counting loop: 64 x 65536 x 8 rounds of DEC and JNZ.
        cpu     8086
        org     100h
        mov     bx, 8 * 64
.outer: xor     cx, cx
.inner: dec     cx
        jnz     .inner
        dec     bx
        jnz     .outer
        mov     ax, 4C00h
        int     21h
