; Environment, PSP and command tail: the PATH value, the program's own name after the
; environment, the command tail and whether function 62h, the DTA (2Fh) and the PSP's top of
; memory agree with the registers at start, written to ENV.TXT. Ends with status 7.
%include "dos.inc"
        cpu     8086
        org     100h
        mov     ah, 62h                 ; PSP = CS for a .COM
        int     21h
        mov     ax, cs
        cmp     bx, ax
        jne     fail
        mov     ah, 2Fh                 ; the DTA starts at PSP:80h
        int     21h
        cmp     bx, 80h
        jne     fail
        mov     ax, es
        mov     bx, cs
        cmp     ax, bx
        jne     fail
        cmp     word [2], 0A000h        ; the block reaches to 640 KB
        jne     fail
        int     12h                     ; 640 KB, also at 0040:0013
        cmp     ax, 640
        jne     fail
        push    ds
        mov     bx, 40h
        mov     ds, bx
        cmp     ax, [13h]
        pop     ds
        jne     fail
        create  name
        jc      fail
        mov     [file], ax
        push    ds
        mov     ds, [2Ch]               ; the environment
        xor     si, si
.var:   cmp     byte [si], 0            ; the end of the variables
        je      .tail
        cmp     word [si], 'PA'
        jne     .skip
        cmp     word [si + 2], 'TH'
        jne     .skip
        cmp     byte [si + 4], '='
        jne     .skip
        lea     dx, [si + 5]
        call    write_z
        call    newline
.skip:  lodsb
        or      al, al
        jnz     .skip
        jmp     .var
.tail:  add     si, 3                   ; 00 then the count word 0001h
        mov     dx, si
        call    write_z
        call    newline
        pop     ds
        mov     cl, [80h]               ; the command tail
        xor     ch, ch
        mov     dx, 81h
        call    write_cx
        call    newline
        mov     ah, 3Eh
        mov     bx, [cs:file]
        int     21h
        mov     ax, 4C07h
        int     21h
fail:   mov     ax, 4C01h
        int     21h

; Writes the ASCIIZ string at DS:DX to the file.
write_z:
        mov     di, dx
        push    es
        push    ds
        pop     es
        mov     cx, 0FFFFh
        xor     al, al
        repne   scasb
        pop     es
        not     cx
        dec     cx
write_cx:
        mov     ah, 40h
        mov     bx, [cs:file]
        int     21h
        ret
newline:
        push    ds
        push    cs
        pop     ds
        mov     dx, crlf
        mov     cx, 2
        call    write_cx
        pop     ds
        ret

name    db      "ENV.TXT", 0
crlf    db      13, 10
file    dw      0
