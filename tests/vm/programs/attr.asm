; Attributes (43h): a file made read-only is reported so and cannot be opened for writing
; (error 5), made writable again it can. Ends with status 4, or 1 when a check fails.
%include "dos.inc"
        cpu     8086
        org     100h
        create  name
        jc      fail
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
        mov     ax, 4301h               ; read-only
        mov     cx, 1
        mov     dx, name
        int     21h
        jc      fail
        mov     ax, 4300h
        mov     dx, name
        int     21h
        jc      fail
        test    cl, 1
        jz      fail
        mov     ax, 3D01h               ; opening it for writing is refused
        mov     dx, name
        int     21h
        jnc     fail
        cmp     ax, 5
        jne     fail
        mov     ax, 4301h               ; writable again
        xor     cx, cx
        mov     dx, name
        int     21h
        mov     ax, 3D01h
        mov     dx, name
        int     21h
        jc      fail
        mov     ax, 4C04h
        int     21h
fail:   mov     ax, 4C01h
        int     21h
name    db      "RO.TXT", 0
