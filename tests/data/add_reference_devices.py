#!/usr/bin/env python3
"""Adds to data/DEVICES.INI every device of device_facts.csv whose programming group the
loader has, converted by the rules of data/README.md. Sections already in the file are kept
as they stand; new ones are placed in their family block in name order. Run it again after
adding rows to device_facts.csv or a group below; then run `ctest -L devices`.

    tests/data/add_reference_devices.py            # rewrites data/DEVICES.INI
    tests/data/add_reference_devices.py --check    # exits 1 when a section would be added
"""
import csv
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
FACTS = HERE / "device_facts.csv"
DATABASE = HERE.parent.parent / "data" / "DEVICES.INI"

# Programming documents of the groups the loader has, per family list.
PIC16_COLUMN = {
    "DS41204": 1,  # PIC12F6XX/16F6XX: VPP before VDD, high voltage only
    "DS41287": 7,  # PIC16F88X
    "DS40001753": 15,  # PIC16F188XX: 8-bit commands, row programming
}
# Enhanced mid-range parts (PIC12F1xxx/PIC16F1xxx): one 6-bit command set, 9 V VPP.
for spec in ("DS41390 DS41397 DS41439 DS41442 DS41457 DS41573 DS41620 DS41642 DS40001683 "
             "DS40001713 DS40001714 DS40001720 DS40001743 DS40001754 DS40001766 DS40001792 "
             "DS40001796").split():
    PIC16_COLUMN[spec] = 12
PIC16_HV_ONLY = {"DS41204"}
# The PIC16F183XX parts come without a document number in the facts; their datasheet is the
# one of the PIC16F18313/18346 already in the file, so they share its group.
PIC16F183XX = re.compile(r"^PIC16L?F183\d\d$")

PIC18_TYPE = {
    "DS39576": "A", "DS39622": "B",
    "DS41297": "B1", "DS41342": "B1", "DS41630": "B1",
    "DS41398": "K22", "DS39972": "K80",
    "DS40001772": "K40", "DS40001836": "K40", "DS40001886": "K40",
    "DS40001874": "Q10", "DS40002079": "Q43", "DS40002306": "Q71",
}
PIC18J_SPECS = {"DS39687", "DS39644", "DS39688"}
PIC24_TYPE = {"DS39768": "24FJ", "DS39934": "24FJ", "DS30009907": "24FJ", "DS39919": "24KA"}
DSPIC30_SPECS = {"DS70102"}

EIGHT_BIT_TYPES = {"K40", "Q10", "Q43", "Q71"}

# Implemented bits of one configuration byte (index in the mask text) where the facts carry
# bits the part does not have: the table took them from a programmer file's family-wide mask.
# gputils and the part's siblings give these values.
CORRECTIONS = {
    # Three code blocks, as the PIC18F2525 and PIC18F4585 of the same size.
    "PIC18F2585": {8: 0x07},
    # 64-pin J parts: CONFIG3H without the 80/100-pin multiplexing bits.
    **{name: {5: 0x01} for name in
       ("PIC18F65J10", "PIC18F65J15", "PIC18F66J10", "PIC18F66J15", "PIC18F67J10")},
    **{name: {5: 0x09} for name in ("PIC18F66J11", "PIC18F66J16", "PIC18F67J11")},
    "PIC18F66J60": {5: 0x04},  # ETHLED only, as the PIC18F67J60
}


def pairs(text):
    return [int(text[i:i + 2], 16) for i in range(0, len(text), 2)]


def implemented_bits(row):
    mask = pairs(row["config_masks"])
    for index, bits in CORRECTIONS.get(row["name"], {}).items():
        mask[index] = bits
    return mask


def hexed(values):
    return "".join(f"{v:02X}" for v in values)


def loader_family(name):
    if "PIC18" in name and "J" in name:
        return "PIC18J"
    if "PIC18" in name and "K" in name:
        return "PIC18K"
    if "PIC18" in name:
        return "PIC18F"
    if "PIC16" in name or "PIC12" in name:
        return "PIC12F-16F"
    if "PIC24" in name:
        return "PIC24"
    if "dsPIC30" in name:
        return "dsPIC30"
    return None


def pic16(row):
    spec = row["programming_spec"]
    column = PIC16_COLUMN.get(spec)
    if column is None and not spec and PIC16F183XX.match(row["name"]):
        column = 15
    if column is None:
        return None
    mask, defaults, fuses, fdefs = implemented_bits(row), pairs(row["config_defaults"]), [], []
    for i in range(0, len(mask), 2):
        implemented = mask[i] | mask[i + 1] << 8
        forced = ~implemented & 0x3FFF  # the loader ORs: unimplemented bits read 1
        default = ((defaults[i] | defaults[i + 1] << 8) | forced) & 0x3FFF
        fuses += [forced & 0xFF, forced >> 8]
        fdefs += [default & 0xFF, default >> 8]
    keys = [("DeviceID", row["device_id"]), ("FlashSize", int(row["flash"]) * 2),
            ("EEPROMSIZE", row["eeprom_bytes"]), ("Fuses", hexed(fuses)), ("FDefs", hexed(fdefs)),
            ("FuseCount", len(mask)), ("Column", column), ("RowSize", row["write_latch"])]
    if spec in PIC16_HV_ONLY:
        keys.append(("noLVP", 1))
    if row["id_revision_bits"] == "0":
        keys.append(("14bitID", 1))
    return keys


def pic18_block_size(kind, row):
    """Row-erase size in bytes: 64 on the 4-bit-command parts; on the 8-bit-command parts
    the row of the reference device of the same group and memory size."""
    if kind in ("Q10", "Q43", "Q71"):
        return 256
    if kind == "K40":
        k42 = row["programming_spec"] == "DS40001886"  # PIC18F26K42 and up: 64-word rows
        big_k40 = row["programming_spec"] == "DS40001772" and int(row["flash"]) >= 65536
        return 128 if k42 or big_k40 else 64
    return 64


def pic18(row):
    kind = PIC18_TYPE.get(row["programming_spec"])
    if kind is None:
        return None
    mask, defaults = implemented_bits(row), pairs(row["config_defaults"])
    keys = [("DeviceID", row["device_id"]), ("Type", kind), ("FlashSize", int(row["flash"]) * 2),
            ("EEPROMSIZE", row["eeprom_bytes"])]
    if kind in EIGHT_BIT_TYPES:
        forced = [~m & 0xFF for m in mask]
        fdefs = [d | f for d, f in zip(defaults, forced)]
        keys += [("Fuses", hexed(forced)), ("FDefs", hexed(fdefs)), ("FuseCount", len(mask)),
                 ("BlockSize", pic18_block_size(kind, row)),
                 ("BufferSize", 128 if kind != "K40" else row["write_latch"]),
                 ("EraseCMD", "1800"), ("EraseBlocks", 1), ("ProgTime", 56), ("EraseTime", 255)]
    else:
        mask[6] |= 0x80  # the debugger bit always survives the AND
        fdefs = [d & m for d, m in zip(defaults, mask)]
        blocks = bin(mask[8]).count("1")
        erase = "8000" if kind == "A" else f"8F{(1 << blocks) - 1:02X}"
        keys += [("Fuses", hexed(mask[:8])), ("Lockbits", hexed(mask[8:])),
                 ("FDefs", hexed(fdefs[:8])), ("LDefault", hexed(fdefs[8:])), ("FuseCount", 14),
                 ("BlockSize", 64), ("BufferSize", row["write_latch"]), ("EraseCMD", erase),
                 ("EraseBlocks", blocks), ("ProgTime", 10),
                 ("EraseTime", 50 if kind in ("A", "B") else 255)]
    return keys


def pic18j(row):
    if row["programming_spec"] not in PIC18J_SPECS:
        return None
    mask, defaults = implemented_bits(row), pairs(row["config_defaults"])
    for i in range(1, len(mask), 2):
        mask[i] |= 0xF0  # the high bytes read 1111 in their upper nibble
    mask[1] &= ~0x08
    defaults[1] &= ~0x08  # CONFIG1H bit 3 is programmed 0
    return [("DeviceID", row["device_id"]), ("FlashSize", int(row["flash"]) * 2),
            ("EEPROMSIZE", 0), ("Fuses", hexed(mask)), ("FDefs", hexed(defaults)),
            ("FuseCount", len(mask)), ("BlockSize", 1024), ("BufferSize", row["write_latch"]),
            ("EraseCMD", "8001"), ("ProgTime", 255), ("EraseTime", 255)]


def pic24(row):
    kind = PIC24_TYPE.get(row["programming_spec"])
    if kind is None:
        return None
    mask = implemented_bits(row)
    # AND family: the defaults are the erased value (all 1) within the mask.
    defaults = [d & m for d, m in zip(pairs(row["config_defaults"]), mask)]
    fj = kind == "24FJ"
    return [("DeviceID", row["device_id"]), ("Type", kind), ("FlashSize", int(row["flash"]) * 3),
            ("EEPROMSIZE", row["eeprom_bytes"]), ("Fuses", hexed(mask)),
            ("FDefs", hexed(defaults)), ("FuseCount", len(mask) // 2 if fj else len(mask)),
            ("BlockSize", 8 if fj else 1), ("BufferSize", int(row["write_latch"]) // 4),
            ("EraseCMD", "404F" if fj else "4064"), ("ProgTime", 255), ("EraseTime", 255)]


def dspic30(row):
    if row["programming_spec"] not in DSPIC30_SPECS:
        return None
    mask = implemented_bits(row)
    defaults = [d & m for d, m in zip(pairs(row["config_defaults"]), mask)]
    return [("DeviceID", row["device_id"]), ("Type", "ds30"), ("FlashSize", int(row["flash"]) * 3),
            ("EEPROMSIZE", row["eeprom_bytes"]), ("Fuses", hexed(mask)),
            ("FDefs", hexed(defaults)), ("FuseCount", len(mask)), ("BlockSize", 1),
            ("BufferSize", int(row["write_latch"]) // 4), ("EraseCMD", "407F"),
            ("ProgTime", 255), ("EraseTime", 255), ("noLVP", 1)]


CONVERT = {"PIC12F-16F": pic16, "PIC18F": pic18, "PIC18K": pic18, "PIC18J": pic18j,
           "PIC24": pic24, "dsPIC30": dspic30}


def section(row):
    keys = CONVERT[loader_family(row["name"])](row)
    if keys is None:
        return None
    if float(row["vdd_max"]) <= 3.6:
        keys.append(("is3Vonly", 1))
    return "".join([f"[{row['name']}]\n"] + [f"{k}={v}\n" for k, v in keys])


def read_facts():
    lines = [l for l in FACTS.read_text().splitlines() if not l.startswith("#")]
    return list(csv.DictReader(lines))


def split_database(text):
    """The file as its leading text and, per family block, the block header and its
    sections (name -> text, blank line included)."""
    parts = re.split(r"(?m)^(?=;-{10,}\n; )", text)
    head, blocks = parts[0], []
    for part in parts[1:]:
        chunks = re.split(r"(?m)^(?=\[)", part)
        sections = {}
        for chunk in chunks[1:]:
            name = chunk[1:chunk.index("]")]
            sections[name] = chunk if chunk.endswith("\n\n") else chunk.rstrip("\n") + "\n\n"
        blocks.append([chunks[0], sections])
    return head, blocks


def main():
    text = DATABASE.read_text()
    head, blocks = split_database(text)
    present = {name for _, sections in blocks for name in sections}
    by_family = {}
    for header, sections in blocks:
        family = loader_family(next(iter(sections))) if sections else None
        by_family[family] = sections
    added = []
    for row in read_facts():
        family = loader_family(row["name"])
        if row["name"] in present or family not in CONVERT or not row["device_id"]:
            continue
        new = section(row)
        if new is None:
            continue
        by_family[family][row["name"]] = new + "\n"
        added.append(row["name"])
    out = head
    for header, sections in blocks:
        out += header + "".join(sections[name] for name in sorted(sections))
    out = out.rstrip("\n") + "\n"
    if "--check" in sys.argv:
        print("\n".join(added))
        return 1 if added else 0
    DATABASE.write_text(out)
    print(f"{len(added)} sections added")
    return 0


if __name__ == "__main__":
    sys.exit(main())
