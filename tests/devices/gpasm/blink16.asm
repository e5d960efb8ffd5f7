; A small PIC16F877A program with configuration word, user ID and EEPROM data, used to
; check the preparation against what an assembler really writes.
        processor 16f877a
        include <p16f877a.inc>

        __config _HS_OSC & _WDT_OFF & _PWRTE_ON & _BODEN_ON & _LVP_OFF & _CP_OFF
        __idlocs 0x1234

        org     0x0000
start:  bsf     STATUS, RP0
        clrf    TRISB
        bcf     STATUS, RP0
loop:   incf    PORTB, f
        goto    loop

        org     0x2100
        de      0x5A, 0xA5, 0x42
        end
