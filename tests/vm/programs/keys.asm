; Keys through interrupt 16h (00h, and 10h the enhanced read) and through DOS (08h without
; echo, 01h with echo, 0Ah a line): what arrived goes to KEYS.TXT as hex key codes and the
; line. Ends with the scan code of the first key as its status.
%include "dos.inc"
        cpu     8086
        org     100h
        mov     di, text
        xor     ah, ah                  ; 16h 00h: a key with its scan code
        int     16h
        mov     [first], ah
        call    hex4
        mov     ah, 10h                 ; 16h 10h: the enhanced read keeps E0h of the
        int     16h                     ; separate cursor keys
        call    hex4
        mov     ah, 08h                 ; 21h 08h takes it
        int     21h
        call    hex2
        mov     ah, 01h                 ; 21h 01h: one more, echoed
        int     21h
        call    hex2
        mov     ah, 0Ah                 ; 21h 0Ah: a line
        mov     dx, line
        int     21h
        mov     cl, [line + 1]
        xor     ch, ch
        mov     si, line + 2
        rep     movsb
        mov     ax, 0A0Dh
        stosw
        write_file name, text, di
        mov     ah, 4Ch
        mov     al, [first]
        int     21h
fail:   mov     ax, 4C01h
        int     21h

hex4:   push    ax                      ; AX as four hex digits and a blank
        mov     al, ah
        call    digits
        pop     ax
        call    digits
        jmp     space
hex2:   call    digits                  ; AL as two hex digits and a blank
space:  mov     al, ' '
        stosb
        ret
digits: push    ax
        mov     cl, 4
        shr     al, cl
        call    .one
        pop     ax
        and     al, 0Fh
.one:   cmp     al, 10
        jb      .num
        add     al, 'A' - 10 - '0'
.num:   add     al, '0'
        stosb
        ret

name    db      "KEYS.TXT", 0
first   db      0
line    db      20, 0
        times 21 db 0
text    times 80 db 0
