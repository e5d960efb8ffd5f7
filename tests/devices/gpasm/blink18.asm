; A small PIC18F1220 program with configuration bytes, user ID and EEPROM data, used to
; check the preparation against what an assembler really writes.
        processor 18f1220
        include <p18f1220.inc>

        config  OSC = HS, WDT = OFF, PWRT = ON, LVP = OFF, MCLRE = ON
        config  CP0 = OFF, CP1 = OFF, CPD = OFF

        __idlocs _IDLOC0, 0x01
        __idlocs _IDLOC1, 0x02
        __idlocs _IDLOC2, 0x03
        __idlocs _IDLOC3, 0x04
        __idlocs _IDLOC4, 0x05
        __idlocs _IDLOC5, 0x06
        __idlocs _IDLOC6, 0x07
        __idlocs _IDLOC7, 0x08

        org     0x0000
start:  clrf    TRISB
loop:   incf    LATB, f
        bra     loop

        org     0xF00000
        de      0x11, 0x22, 0x33
        end
