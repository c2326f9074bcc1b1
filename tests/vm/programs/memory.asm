; Memory blocks (48h, 49h, 4Ah) in an .EXE with relocations: the program shrinks its block,
; allocates one, writes it and reads it back, frees it, and asks for too much (error 8 and the
; largest block in BX). Writes "memory ok" on standard output and ends with status 5; any
; check that fails ends it with status 1.
        cpu     8086
        section header start=0
        dw      'MZ', image_len % 512, (image_len + 511) / 512, 2, 3, 0, 0FFFFh
        dw      stack_seg, 256, 0, start, 0, 1Ch, 0
        dw      fix1 + 1, 0                     ; relocations: the MOV AX of the data segment
        dw      fix2 + 1, 0                     ; and of the stack
        times   48 - ($ - $$) db 0              ; three paragraphs
        section code follows=header vstart=0
start:
fix1:   mov     ax, data_seg
        mov     ds, ax
fix2:   mov     ax, stack_seg
        mov     bx, ss                          ; the loader set SS to the relocated segment
        cmp     ax, bx
        jne     fail_far
        mov     [psp], es
        mov     bx, 1000h                       ; the program's block: 64 KB
        mov     ah, 4Ah
        int     21h
        jc      fail_far
        mov     bx, 100h                        ; 4 KB
        mov     ah, 48h
        int     21h
        jc      fail_far
        mov     es, ax
        xor     di, di
        mov     cx, 800h
        mov     ax, 5AA5h
        rep     stosw
        xor     di, di
        mov     cx, 800h
        repe    scasw
        jne     fail_far
        mov     ah, 49h
        int     21h
        jc      fail_far
        mov     bx, 0FFFFh                      ; more than there is
        mov     ah, 48h
        int     21h
        jnc     fail_far
        cmp     ax, 8
        jne     fail_far
        cmp     bx, 8000h                       ; but most of 640 KB is free
        jb      fail_far
        mov     ah, 48h                         ; and can be had
        int     21h
        jc      fail_far
        mov     ah, 40h
        mov     bx, 1
        mov     cx, ok_len
        mov     dx, ok
        int     21h
        mov     ax, 4C05h
        int     21h
fail_far:
        mov     ax, 4C01h
        int     21h
        align   16
code_end:
data_seg equ (code_end - start) / 16
        section data follows=code vstart=0
ok      db      "memory ok", 13, 10
ok_len  equ     $ - ok
psp     dw      0
        align   16
data_end:
stack_seg equ data_seg + (data_end - ok) / 16
        section stack follows=data vstart=0
        times   256 db 0
        section trailer follows=stack vstart=0
image_len equ 48 + (code_end - start) + (data_end - ok) + 256
