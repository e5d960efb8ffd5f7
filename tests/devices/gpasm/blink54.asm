; A small PIC16F54 (baseline) program with a configuration word and user ID, used to
; check where the preparation finds a baseline device's configuration.
        processor 16f54
        include <p16f54.inc>

        __config _XT_OSC & _WDT_OFF & _CP_OFF
        __idlocs 0x1234

        org     0x0000
start:  clrw
        tris    PORTB
loop:   incf    PORTB, f
        goto    loop
        end
