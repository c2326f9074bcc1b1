; A file's time set and read back (57h), a region locked and unlocked (5Ch), on STAMP.TXT.
; Ends with status 2, or 1 when a call fails or the time read back is not the one set.
%include "dos.inc"
        cpu     8086
        org     100h
        create  name
        jc      fail
        mov     [h2], ax
        mov     ax, 5C00h               ; lock bytes 0-7, unlock them
        mov     bx, [h2]
        xor     cx, cx
        xor     dx, dx
        xor     si, si
        mov     di, 8
        int     21h
        jc      fail
        mov     ax, 5C01h
        int     21h
        jc      fail
        mov     ax, 5701h               ; 1999-12-31 23:58:58
        mov     bx, [h2]
        mov     cx, (23 << 11) | (58 << 5) | 29
        mov     dx, ((1999 - 1980) << 9) | (12 << 5) | 31
        int     21h
        jc      fail
        mov     ax, 5700h
        int     21h
        jc      fail
        cmp     cx, (23 << 11) | (58 << 5) | 29
        jne     fail
        cmp     dx, ((1999 - 1980) << 9) | (12 << 5) | 31
        jne     fail
        mov     ah, 3Eh
        mov     bx, [h2]
        int     21h
        mov     ax, 4C02h
        int     21h
fail:   mov     ax, 4C01h
        int     21h
name    db      "STAMP.TXT", 0
h2      dw      0
