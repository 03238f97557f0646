#!/usr/bin/env python3
"""Writes the seed inputs of the item-value fuzz targets into fuzz/corpus/<target>/: valid stored
values (the bytes behind the type word), each behind the target's first byte (bit 0: the list type,
bit 1: the value lies in a note); and those of the view targets (a stored design, damage to a row of
a built index) in the forms their files describe."""
import os
import struct

def text_list(*entries):
    data = [e.encode() for e in entries]
    return struct.pack("<H", len(data)) + b"".join(struct.pack("<H", len(e)) for e in data) + b"".join(data)

def number_range(numbers, pairs):
    return (struct.pack("<HH", len(numbers), len(pairs)) + b"".join(struct.pack("<d", n) for n in numbers) +
            b"".join(struct.pack("<dd", *p) for p in pairs))

def stamp(time, date):
    return struct.pack("<II", time, date)

def time_range(singles, pairs):
    return (struct.pack("<HH", len(singles), len(pairs)) + b"".join(stamp(*s) for s in singles) +
            b"".join(stamp(*a) + stamp(*b) for a, b in pairs))

def link(k):
    return struct.pack("<II", k, 0x100 + k) + struct.pack("<IIII", k, 0x200, k, 0x201) + \
        struct.pack("<IIII", k, 0x300, 0, 0x301 + k)

def ole_info(attachment, usertype, field, index):
    strings = attachment + usertype + field + index
    fixed = 2 + 2 + 8 + 16 + 2 + 2 + 4 + 2 + 2 + 2 + 2 + 4
    record = struct.pack("<HHHHHH", 0xFFC1, (fixed + len(strings) + 1) & ~1, len(attachment), len(usertype),
                         len(field), len(index))
    record += bytes(range(0xA0, 0xB0)) + struct.pack("<HHIHHHHI", 0x1234, 0x0103, 5, 0, 0, 0, 0, 0)
    value = record + strings
    return value + (b"\0" if len(value) & 1 else b"")


def file_object(rrv, name, size):
    name = name.encode()
    header = struct.pack("<HIHHHHHI", 0, rrv, len(name), 0, 0, 0, 0, size)
    return header + stamp(360000, 2459000) * 2 + name

def font_table(*faces):
    out = struct.pack("<HHH", 0xFF8B, 6 + 34 * len(faces), len(faces))
    for face_id, name in faces:
        out += struct.pack("<BB", face_id, 0x22) + name.encode().ljust(32, b"\0")
    return out

def record(sig, body):
    out = struct.pack("<HH", sig, 4 + len(body)) + body
    return out + (b"\0" if len(out) & 1 else b"")

def text_run(text):
    return record(0xFF85, struct.pack("<I", 0x0A000001) + text.encode())

def table(rows):
    """A table of the given rows of cell texts, as the library writes one: begin record, each cell
    with its record and first paragraph (the first row with the column's definition), end record."""
    columns = len(rows[0])
    width = 28800 // columns
    out = bytes([0xA3, 14]) + struct.pack("<HHHHHH", 1440, 40, 60, 0, 0, 3)
    for r, cells in enumerate(rows):
        for c, text in enumerate(cells):
            left = 1440 + c * width
            out += bytes([0xA4, 18, r, c]) + struct.pack("<HHHBBHBBH", left, left + width, width, 0x55, 2,
                                                          0x1111, 1, 1, 0)
            out += bytes([0x81, 2])
            if r == 0:
                out += struct.pack("<HHH", 0xFF82, 70, c + 2) + struct.pack("<HHHHHHHH", 0, 0, 0, 0, left + 40,
                                                                             left + width - 40, left + 40, 0)
                out += struct.pack("<20h", 720, *([0] * 19)) + struct.pack("<HIH", 0x0186, 0, 0)
            out += bytes([0x83, 4]) + struct.pack("<H", c + 2) + text_run(text)
    return out + bytes([0xA5, 6]) + bytes(4)

def icon(name):
    data = name.encode() + b"\0" + name.encode() + b"\0"
    return record(0xFFA9, struct.pack("<HIH", 4, 9, len(data)) + data) + bytes([0xAA, 2])

day = (360000, 2459000)
later = (720000, 2459001)
seeds = {
    "text_fuzz": {
        "text": b"\x00Hello\x00World",
        "text_in_note": b"\x02Subject line",
        "list": b"\x01" + text_list("a", "bcd", "", "line\x00break"),
        "list_in_note": b"\x03" + text_list("one", "two"),
        "empty_list": b"\x01" + text_list(),
    },
    "numbers_fuzz": {
        "number": b"\x00" + struct.pack("<d", 1.5),
        "number_in_note": b"\x02" + struct.pack("<d", -42.0),
        "list": b"\x01" + number_range([1, 2.5, -3], []),
        "list_and_pairs_in_note": b"\x03" + number_range([7], [(1, 2), (3, 4)]),
    },
    "datetimes_fuzz": {
        "single": b"\x00" + stamp(*day),
        "single_in_note": b"\x02" + stamp(*later),
        "list": b"\x01" + time_range([day, later], []),
        "list_and_ranges_in_note": b"\x03" + time_range([day], [(day, later)]),
    },
    "links_fuzz": {
        "one": b"\x00" + struct.pack("<H", 1) + link(1),
        "three_in_note": b"\x02" + struct.pack("<H", 3) + link(1) + link(2) + link(3),
    },
    "file_fuzz": {
        "kept_object": file_object(1, "a.txt", 15),
        "other_object": file_object(99, "report.pdf", 1000),
    },
    "fonttable_fuzz": {
        "one": font_table((5, "Arial")),
        "three": font_table((5, "Arial"), (9, "Verdana"), (7, "Courier New")),
        "empty": font_table(),
    },
    "richtext_fuzz": {
        "one_piece": b"\x00" + text_run("Hello") + bytes([0x81, 2]) + text_run("World"),
        "two_pieces": b"\x05" + text_run("Hi") + icon("a") + text_run("after"),
        "link": b"\x00" + record(0xFF91, struct.pack("<H", 0) + b"d\0\0") + text_run("x"),
        "table": b"\x00" + bytes([0x81, 2, 0x83, 4, 1, 0]) + text_run("before") + bytes([0x81, 2]) +
                 table([["a", "b"], ["c", "d"]]) + bytes([0x81, 2, 0x83, 4, 1, 0]) + text_run("after"),
    },
    "rttable_fuzz": {
        # Edits of three bytes each, then a field with two tables.
        "two_tables": bytes([0x0C, 0, 1, 1, 3, 0, 1, 8, 0, 20, 17, 0, 0, 9, 1, 100, 5, 1, 1]) +
                      bytes([0x81, 2, 0x83, 4, 1, 0]) + text_run("x") + bytes([0x81, 2]) +
                      table([["a", "b"], ["c", "d"]]) + bytes([0x81, 2]) + table([["e", "f"]]) +
                      bytes([0x81, 2, 0x83, 4, 1, 0]) + text_run("after"),
        "one_cell": bytes([0x04, 6, 4, 0, 2, 0, 0]) + bytes([0x81, 2]) + table([["x"]]) + text_run("y"),
    },
    "rtparse_fuzz": {
        # Every record kind the parser tells apart, and some it does not; odd bytes accept damage.
        "kinds": b"\x00" + record(0xFF82, bytes(66)) + bytes([0x83, 4, 1, 0]) + bytes([0xBC, 4, 1, 0]) +
                 record(0xFFBB, b"@False") + struct.pack("<HI", 0x00A6, 46) + bytes(40) + bytes([0x81, 2]) +
                 record(0xFFC3, struct.pack("<I", 0x0A02B001)) + record(0xFF85, struct.pack("<I", 0x0A020001) + b"red") +
                 record(0xFFCB, b"anchor\0") + record(0xFFB0, b"extension") +
                 record(0xFF8A, struct.pack("<HH", 4, 0x0501) + bytes(16)) + record(0xFFA8, bytes(4)) +
                 record(0xFF99, b"unknown") + bytes([0x42, 2]),
        "split_colour": b"\x04" + record(0xFFC3, struct.pack("<I", 0x0A02B001)) +
                        record(0xFF85, struct.pack("<I", 0x0A020001) + b"two"),
        "damaged_accepted": b"\x01" + text_run("ok") + struct.pack("<HH", 0xFF91, 4),
        "table": b"\x00" + table([["x", "y"], ["", "z"]]),
        "table_open_accepted": b"\x07" + table([["open"]])[:-6],
        "hotspots": b"\x00" + icon("file") + record(0xFFA7, bytes(14) + b"ole") + bytes([0x99, 22]) + bytes(20) + text_run("in ole") + record(0xFFA8, bytes(4)),
        # OLE groups: texts around a picture with its bitmap, a coloured text, more texts than a
        # group holds, a raw record inside, and a stray end behind.
        "ole_groups": b"\x00" + record(0xFFA7, struct.pack("<HIHHHH", 2, 1, 3, 3, 5, 0) + b"EXTSheet") +
                      record(0xFFC3, struct.pack("<I", 0x0A02B001)) +
                      record(0xFF85, struct.pack("<I", 0x0A020001) + b"before") + bytes([0x99, 22]) + bytes(20) +
                      bytes([0x95, 32]) + bytes(26) + struct.pack("<HHH", 1, 0, 0) +
                      struct.pack("<HI", 0x96, 40) + bytes(34) + text_run("after") + text_run("extra") +
                      record(0xFF99, b"odd") + record(0xFFA8, struct.pack("<I", 0)) + record(0xFFA8, bytes(4)),
    },
    "ole_fuzz": {
        "in_rich_text": ole_info(b"EXT12345", b"Sheet", b"Body", b"Index"),
        "plain": ole_info(b"EXT00001", b"Drawing", b"", b""),
    },
    "cdrecord_fuzz": {
        "long": struct.pack("<HI", 0x0085, 40) + bytes(34),
        "word": struct.pack("<HH", 0xFF81, 20) + bytes(16),
        "byte": struct.pack("<H", 0x0A82) + bytes(8),
    },
}

# The record-reader targets take the body of one record behind a byte that chooses what stands
# before it (bits 0-1: nothing, an open bitmap, an open metafile, a colour record), the short header
# (bit 2) and the handler's acceptance (bit 3): a few bodies of plausible sizes in each setting.
record_kinds = ["paragraph", "pabdefinition", "pabreference", "pabformularef", "pabhide", "stylename", "colour", "text",
                "anchor", "link", "hotspotend", "v4hotspotend", "extfield", "field", "oldfield", "oleend", "graphic",
                "bitmapheader", "bitmapsegment", "colortable", "patterntable", "transparency", "cgm", "macmetaheader",
                "pmmetaheader", "winmetaheader", "macmetasegment", "pmmetasegment", "winmetasegment", "hotspotbegin",
                "v4hotspotbegin", "olebegin", "linkexport", "tablebegin", "tablecell", "tableend"]
for kind in record_kinds:
    seeds["rtrec_%s_fuzz" % kind] = {
        "empty": b"\x00",
        "fixed": b"\x00" + struct.pack("<I", 0x0A000001) + bytes(62) + struct.pack("<HHH", 1, 1, 1),
        "in_bitmap": b"\x01" + bytes(26) + struct.pack("<HHH", 1, 0, 0),
        "in_metafile_short": b"\x06" + bytes(14) + struct.pack("<H", 1),
        "after_colour_accepted": b"\x0b" + struct.pack("<I", 0x0A020001) + b"text",
    }

# Bodies that reach the reader behind each kind that opens an object of its own class: hotspot
# begins of every type (actions, buttons, subform references, applets, active objects), OLE
# begins, fields and extended fields, table records. Bit 4 of the first byte puts the record in
# its bracket (its table, its end record, its field), where the reader takes it.
def hotspot_body(kind, flags, data):
    return struct.pack("<HIH", kind, flags, len(data)) + data

def action_stream():
    modify = struct.pack("<HH", 0xFF82, 11) + b"field=x"
    return bytes([0x81, 2, 0x88, 6]) + struct.pack("<I", 7) + modify + b"\0"

def active_data(object_type, url=b"", code_base=b"", class_name=b"", name=b"", parameters=(), links=()):
    data = struct.pack("<HHIBBIIHHHHHHHHH", 0, object_type, 0, 0, 0, 300, 150, 0, 0, 0, len(url), len(code_base),
                       len(class_name), len(name), len(links), len(parameters)) + bytes(16)
    data += url + code_base + class_name + name
    for text, formula in parameters:
        data += struct.pack("<HHH", len(text), len(formula), 0) + text + formula
    for link in links:
        data += struct.pack("<HHI", len(link), 0, 0) + link
    return data

hotspots = {
    "action_formula": hotspot_body(2, 0x10010015, b"code"),
    "action_simple": hotspot_body(2, 0x10010085, struct.pack("<H", 0x10) + action_stream()),
    "action_script": hotspot_body(2, 0x10010105, b"Sub Click\nEnd Sub"),
    "button": hotspot_body(3, 0x10010088, struct.pack("<H", 0x10) + action_stream()),
    "subform": hotspot_body(14, 0, b"Header\0"),
    "subform_computed": hotspot_body(14, 0x10, b"formula"),
    "applet": hotspot_body(15, 9, active_data(1, b"http://host/", b"code/", b"Clock.class", b"clock",
                                              [(b"size=3", b""), (b"colour", b"@Now")], [b"Clock.class"])),
    "active_object": hotspot_body(15, 9, active_data(2, class_name=b"Viewer", parameters=[(b"a=b", b"")])),
    "popup": hotspot_body(1, 0, b"popup text"),
    "popup_formula": hotspot_body(1, 0x10, b"formula"),
    "doclink": hotspot_body(11, 0, bytes(40)),
}
def field_body(flags, datatype, name, old=False, formula=b"", help_text=b""):
    body = struct.pack("<HHH", flags, datatype, 0x2002) + bytes([2, 0, 0, 0, 0, 0, 0, 2]) + \
        struct.pack("<IHHHHHH", 0x0A000001, len(formula), 0, 0x1234, 0, len(name), len(help_text))
    return body + (b"" if old else struct.pack("<H", 0)) + formula + name + help_text

kind_seeds = {
    "hotspotbegin": hotspots,
    "v4hotspotbegin": hotspots,
    "olebegin": {
        "named": struct.pack("<HIHHHH", 2, 1, 9, 8, 5, 0) + b"EXT12345Sheet",
        "with_template": struct.pack("<HIHHHH", 2, 1, 3, 3, 5, 4) + b"EXTSheetTmpl",
    },
    "field": {
        "text": field_body(0x008A, 0x0500, b"Subject", formula=b"code", help_text=b"help"),
        "names": field_body(0x028A, 0x0500, b"Readers"),
        "number": field_body(0x0008, 0x0300, b"Amount"),
        "rich": field_body(0x0008, 0x0001, b"Body"),
    },
    "oldfield": {
        "text": field_body(0x008A, 0x0500, b"Subject", old=True, formula=b"code"),
        "time": field_body(0x0008, 0x0400, b"When", old=True),
    },
    "extfield": {
        "choices": struct.pack("<IIHHHH", 0x00010000, 0, 3, 5, 4, 1) + b"names" + b"view",
        "plain": struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 0),
    },
    "tablebegin": {"plain": struct.pack("<HHHHHH", 1440, 40, 60, 0, 0, 3)},
    "tablecell": {"plain": bytes([0, 0]) + struct.pack("<HHHBBHBBH", 1440, 4320, 14400, 0x55, 2, 0x1111, 1, 1, 0)},
    "tableend": {"plain": bytes(4)},
    "oleend": {"plain": bytes(4)},
    "hotspotend": {"plain": b""},
    "v4hotspotend": {"plain": b""},
}
for kind, bodies in kind_seeds.items():
    for name, body in bodies.items():
        # In its bracket, with the long and (for a byte signature) the short header.
        seeds["rtrec_%s_fuzz" % kind]["bracketed_" + name] = b"\x10" + body
        if kind.startswith("table") or kind.endswith("hotspotend"):
            seeds["rtrec_%s_fuzz" % kind]["bracketed_short_" + name] = b"\x14" + body

# The parser over whole objects of the new kinds, in their brackets.
def hotspot(sig, body, end):
    return record(sig, body) + bytes([end, 2])
seeds["rtparse_fuzz"].update({
    "actions": b"\x00" + b"".join(hotspot(0xFFAD, hotspots[k], 0xAE) for k in
                                   ("action_formula", "action_simple", "action_script")) +
               record(0xFFAD, hotspots["action_script"]) + record(0xFFB1, bytes(8) + b"OBJ") + text_run("run") +
               bytes([0xAE, 2]),
    "button": b"\x00" + record(0xFFA9, hotspots["button"]) + record(0xFFAD, hotspots["button"]) +
              text_run("press") + bytes([0xAE, 2]),
    "applets": b"\x00" + record(0xFFAD, hotspots["applet"]) +
               record(0xFFCA, struct.pack("<HHI", 5, 0, 0) + b"clock") + text_run("one") + bytes([0xAE, 2]) +
               hotspot(0xFFAD, hotspots["active_object"], 0xAE),
    "subform_refs": b"\x00" + text_run("") + hotspot(0xFFAD, hotspots["subform"], 0xAE) + text_run("") +
                hotspot(0xFFAD, hotspots["subform_computed"], 0xAE),
    "fields": b"\x00" + record(0xFFB0, kind_seeds["extfield"]["choices"]) +
              record(0xFF8A, kind_seeds["field"]["text"]) + record(0xFF84, kind_seeds["oldfield"]["text"]) +
              record(0xFF8A, kind_seeds["field"]["names"]) + text_run("after"),
})

# The hotspot target: edits of three bytes each behind the first byte (bit 0: the handler accepts
# damage, bits 1-4: the number of edits), then a field holding hotspots of every kind with a
# value in their begin record, and a link hotspot with its own text record and an export link.
def export_link(description):
    return record(0xFF92, bytes(40) + description + b"\0\0\0")
def begin(sig, kind, flags, data):
    return record(sig, struct.pack("<HIH", kind, flags, len(data)) + data)
hotspot_edits = bytes([0, 0, 5, 1, 0, 0, 2, 1, 0, 3, 0, 7, 5, 0, 0, 6, 0, 0, 7, 0, 0])
seeds["hotspot_fuzz"] = {
    "every_kind": bytes([len(hotspot_edits) // 3 << 1]) + hotspot_edits + text_run("before") +
                  begin(0xFFAD, 1, 0x00010005, b"tip\0") + text_run("pop") + bytes([0xAE, 2]) +
                  begin(0xFFAD, 1, 0x00010015, b"\x01\x02\x03") + text_run("formula") + bytes([0xAE, 2]) +
                  begin(0xFFAD, 11, 0x10011009, b"http://example.invalid/\0") + text_run("url") + bytes([0xAE, 2]) +
                  begin(0xFFAD, 11, 0x00010005, b"old\0") + text_run("") + export_link(b"desc") +
                  text_run("link") + bytes([0xAE, 2]) + text_run("after"),
    "older_signature": bytes([2, 0, 1, 0]) + begin(0xFFA9, 1, 0x00010005, b"tip\0") + text_run("a") +
                       bytes([0xAA, 2]) + begin(0xFFA9, 11, 5, b"") + export_link(b"d") + bytes([0xAE, 2]),
    "long_value": bytes([4, 0, 0xFF, 0xEE, 0, 0xFF, 0xF0]) + begin(0xFFAD, 1, 0x00010005, b"t\0") +
                  text_run("x") + bytes([0xAE, 2]),
}

# The view targets: a stored design (flags, cut, change, then the parts behind their lengths) and
# damage to one row of a built index (view, column, rank, how, then the payload).
def design(flags, selection, column, cut=0, change=0, value=0, format=b"", collation=b""):
    parts = [selection.encode() if isinstance(selection, str) else selection,
             column.encode() if isinstance(column, str) else column, format, collation]
    return bytes([flags]) + struct.pack("<HBB", cut, change, value) + \
        b"".join(struct.pack("<H", len(p)) + p for p in parts)
seeds["viewdesign_fuzz"] = {
    "plain": design(0x10, "SELECT Num > 10", 'Name + "!"'),
    "cut": design(0x14, 'SELECT @Contains(Name; "a") | Num < 0', '@If(Num > 50; "high"; "low")', cut=7),
    "changed": design(0x08, "SELECT @IsResponseDoc | Num = 3", "@Text(Num) + Name", change=20, value=0x41),
    "writes_settings": design(0x00, 'SELECT @All; @SetEnvironment("Seen"; Name)', "ENVIRONMENT Seen := Name; Name"),
    "flat_categories": design(0x30, "", "@LowerCase(Name) + @Text(@Elements(Cat))"),
    "raw_design": design(0xC3, b"PF\x01\x00\x20\x00", b"PF\x01\x01\xff\xff",
                         format=struct.pack("<BBHHHH", 1, 0, 1, 0, 8, 0) + struct.pack("<HHHHH", 0x4356, 1, 4, 4, 0),
                         collation=struct.pack("<HHBB", 6, 1, 0, 0x44)),
}
def row_damage(view, column, rank, how, payload):
    return bytes([view, column]) + struct.pack("<H", rank) + bytes([how]) + payload
seeds["viewrows_fuzz"] = {}
for view in range(3):
    for name, column, rank, how, payload in (
            ("vals", 5, 0, 0, b"\x07"), ("ends", 4, 260, 2, b"\x01"), ("summary", 6, 299, 1, b"\x03\x55"),
            ("parent", 3, 150, 3, struct.pack("<q", -1)), ("deleted", 7, 40, 0, b""),
            ("copied", 8, 7, 0, b"\x01"), ("ord", 0, 255, 2, b"\x03"), ("note", 1, 3, 0x13, struct.pack("<q", 99999))):
        seeds["viewrows_fuzz"]["%d_%s" % (view, name)] = row_damage(view, column, rank, how, payload)

def form_design(info, launch, fields):
    """A formdesign_fuzz input: the "$Info" and "$AUTOLAUNCH" values behind 16-bit lengths, then "$Fields"."""
    return struct.pack("<H", len(info)) + info + struct.pack("<H", len(launch)) + launch + fields

def form_info(flags2=0, name=b""):
    data = struct.pack("<BBHHHHHH", 0x86, 24 + len(name), 1, 0x0080, 0, flags2, len(name), 1) + bytes(10) + name
    return data + (b"\0" if len(data) % 2 else b"")

def form_launch(kind=2, option=4, name=b""):
    data = (struct.pack("<HHIIIIIIIH", 0xFFBF, 50 + len(name), kind, 1, 5, 0, option, 0, 0, len(name)) +
            bytes(16) + name)
    return data + (b"\0" if len(data) % 2 else b"")

seeds["formdesign_fuzz"] = {
    "new": form_design(form_info(), b"", b""),
    "named": form_design(form_info(0x0001, b"Origin"), form_launch(name=b"Doc"), text_list("Total", "$TITLE")),
    "placeholders": form_design(b"", form_launch(8, 2), text_list("Amount", "When", "Note")),
}

def padded(data):
    return data + (b"\0" if len(data) % 2 else b"")

def simple_stream(*records):
    """A simple-action stream: the head record, then each record at an even offset."""
    return bytes([0x81, 2]) + b"".join(padded(r) for r in records)

def texts_record(sig, flags, *texts, tail=b""):
    """A record of a word signature and length, a flags word and two length words for its texts."""
    data = b"".join(texts) + tail
    lengths = [len(t) for t in texts] + [0] * (2 - len(texts))
    return struct.pack("<HHIHH", sig, 12 + len(data), flags, *lengths) + data

generic = bytes([0x88, 6]) + struct.pack("<I", 7)
modify = texts_record(0xFF82, 1, b"Status", b"Done")
reply = struct.pack("<HHIH", 0xFF83, 10 + 6, 0x18, 6) + b"Thanks"
agent = struct.pack("<HHIHH", 0xFF90, 12 + 7, 0, 7, 0) + b"Cleanup"
folder = texts_record(0xFF8D, 2, b"Archive")
database = texts_record(0xFF87, 1, b"Srv", b"mail/a.vdx")
mail = (struct.pack("<HHIHHHHH", 0xFF86, 18 + 4 + 6, 0x04, 4, 0, 0, 0, 6) + b"Ann\0" + b"Hello\0")
letter = (struct.pack("<HHIIHHHHHHH", 0xFF8F, 26 + 7 + 4, 0x03, 5, 7, 0, 0, 0, 4, 0, 0) + b"By Date" + b"Bo\0\0")

seeds["simact_fuzz"] = {
    "generic": simple_stream(generic),
    "modify_reply_agent": simple_stream(modify, reply, agent),
    "folder_database": simple_stream(folder, database),
    "mail_newsletter": simple_stream(mail, letter),
    "extra_bytes": simple_stream(texts_record(0xFF8D, 0, b"Old", tail=b"KEPT")),
    # A head record shorter than its own two bytes, once written back as a record of another kind.
    "short_head": bytes([0x81, 1]),
}

def bar_record():
    return struct.pack("<BBHHHHHIIII", 0xBD, 28, 15, 0, 1, 1, 0, 0, 0, 0, 0)

def action_record(kind, title, data, flags=0x019F, hide_if=b""):
    body = padded(title) + padded(data) + padded(hide_if)
    return struct.pack("<HIHHIHHI", 0xFFBE, 22 + len(body), kind, 0, flags, len(title), len(hide_if), 0) + body

seeds["actionbar_fuzz"] = {
    "commands": bar_record() + action_record(5, b"Categori_ze", struct.pack("<HH", 1, 0x7C4E), 0x019D) +
                action_record(5, b"_Forward", struct.pack("<HH", 4, 0x0A04), 0x019D),
    "simple_actions": bar_record() + action_record(3, b"Run", struct.pack("<H", 0x10) + simple_stream(generic, agent)),
    "script": bar_record() + action_record(2, b"Click", b"Sub Click\nEnd Sub") + action_record(2, b"Two", b"S"),
    "no_hide_if_bytes": bar_record() + action_record(5, b"Go", struct.pack("<HH", 2, 0), 0x019D, b"xyz"),
}

def picture_input(kind, fields, parts, reads=b""):
    """A picture_fuzz input: options (the kind in bits 1 to 3), the graphic's 22 bytes, the header's
    fields, a part count, then each part as its kind choice, its length and its body."""
    out = bytes([kind << 1]) + bytes(22) + fields + bytes([len(parts)])
    for choice, body in parts:
        out += bytes([choice, len(body)]) + body
    return out + reads

seeds["picture_fuzz"] = {
    "bitmap": picture_input(0, struct.pack("<HH12sHHHHHHHH", 72, 72, bytes(12), 2, 2, 8, 1, 8, 1, 1, 1),
                            [(0, bytes(8) + struct.pack("<HH", 2, 4) + b"\1\2\3\4"), (1, bytes(3)), (2, bytes(24))],
                            bytes([4, 0, 3, 0])),
    "win": picture_input(1, struct.pack("<hhhHHIH", 8, 100, 50, 100, 50, 4, 1),
                         [(0, struct.pack("<HH", 4, 4) + b"abcd")], bytes([4, 0])),
    "mac": picture_input(3, struct.pack("<HHIH", 10, 10, 2, 1), [(0, struct.pack("<HH", 2, 2) + b"mm")]),
    "cgm": picture_input(4, bytes([6]) + struct.pack("<hhhHH", 1, 2, 3, 4, 5) + b"tail!!", []),
}

def active_input(options, objecttype, strings, params, links):
    """An activeobject_fuzz input: options, the 52-byte header (string lengths and counts as the
    target cuts them), then the strings, the parameter records and the link records."""
    lengths = [len(t) for t in strings]
    header = struct.pack("<HHIBBIIHHH", 0, objecttype, 0, 0, 0, 200, 100, 0, 0, 0)
    header += struct.pack("<HHHHHH", *lengths, len(links), len(params)) + bytes(16)
    data = b"".join(strings)
    for text, formula in params:
        data += struct.pack("<HHH", len(text), len(formula), 0) + text + formula
    for link in links:
        data += struct.pack("<HHI", len(link), 0, 0) + link
    return bytes([options]) + header + data

seeds["activeobject_fuzz"] = {
    "applet": active_input(0x06, 1, [b"u", b"cb", b"Main.class", b"o"], [(b"speed=3", b""), (b"a=b=c", b"")],
                           [b"Main.class", b"Face.class"]),
    "edited": active_input(0xF8, 2, [b"", b"", b"", b""], [(b"=x", b"")], [b"f"]),
    "plain": active_input(0x01, 3, [b"http", b"", b"", b""], [], []),
}

def action(signature, fixed, parts=b"", count_pad=True):
    """A simple-action record of the word form, as the library writes it: signature, length, the rest
    of the fixed part, the parts, a zero pad byte to even (counted in the length unless count_pad
    is false, as the folder record leaves it out)."""
    length = 4 + len(fixed) + len(parts)
    record = struct.pack("<HH", signature, length + (length & 1) if count_pad else length) + fixed + parts
    return record + (b"\0" if len(record) % 2 else b"")

def texts_action(signature, flags, first, second=b""):
    return action(signature, struct.pack("<IHH", flags, len(first), len(second)), first + second,
                  signature not in (0xFF8C, 0xFF8D, 0xFF8E))

def mail_field(text):
    field = text + b"\0"
    return field + (b"\0" if len(field) % 2 else b"")

def send_mail(flags, to, subject, body):
    fields = [mail_field(to), b"", b"", mail_field(subject), mail_field(body)]
    return action(0xFF86, struct.pack("<I5H", flags, *[len(f) for f in fields]), b"".join(fields))

def field_value(code, name, value):
    record = struct.pack("<6H", 12 + len(name) + len(value), code, len(name), len(value), 0, 0) + name + value
    return record + (b"\0" if len(record) % 2 else b"")

def text_value(text):
    return struct.pack("<H", 0x0500) + text

GENERIC = {sig: bytes([sig, 6]) + bytes(4) for sig in (0x88, 0x8A, 0x8B, 0x91)}
values = field_value(1, b"Status", text_value(b"done")) + field_value(2, b"Tags", text_value(b"x"))
seeds["simple_actions_fuzz"] = {
    "modify": b"\x01" + texts_action(0xFF82, 1, b"Status", b"closed") + texts_action(0xFF82, 2, b"Count", b"3"),
    "typed": b"\x03" + texts_action(0xFF82, 2, b"Subject", b"more"),
    "byform": b"\x01" + action(0xFF89, struct.pack("<IHH", 0, 2, 5), values + b"Order"),
    "folders": b"\x01" + texts_action(0xFF8D, 0, b"In") + texts_action(0xFF8C, 1, b"New") +
               texts_action(0xFF8E, 0, b"In"),
    "marks": b"\x01" + GENERIC[0x8A] + GENERIC[0x8B] + GENERIC[0x91],
    "mail": b"\x01" + send_mail(0x07, b"Ann, Bo", b"Hello", b"Text") +
            action(0xFF83, struct.pack("<IH", 0x1B, 6), b"Thanks"),
    "newsletter": b"\x01" + action(0xFF8F, struct.pack("<IIHH5H", 3, 1, 0, 0, 4, 0, 0, 2, 2), b"Bob\0s\0b\0"),
    "database": b"\x01" + texts_action(0xFF87, 0, b"", b"archive.vdx") + GENERIC[0x88],
    "agent": b"\x01" + texts_action(0xFF82, 2, b"Trail", b"x") + action(0xFF90, struct.pack("<IHH", 0, 5, 0), b"Again"),
    "formula": b"\x0D" + struct.pack("<H", 31) + b'FIELD Status := "x"; @All : "y"' + GENERIC[0x8A],
    "script": b"\x01" + action(0xFF85, struct.pack("<II", 0, 0)),
}

def agent_design(kind, info, query, action, extra=b""):
    """An agentdesign_fuzz input: the kind byte, then "$AssistInfo", "$AssistQuery", "$AssistAction" and
    "$AssistAction_Ex" behind 16-bit lengths."""
    return bytes([kind]) + b"".join(struct.pack("<H", len(v)) + v for v in (info, query, action, extra))

def assist_info(trigger=4, docs=4, interval_type=0, interval=0, start=0, end=0, flags=0):
    return struct.pack("<HHHHHII", 1, trigger, docs, interval_type, interval, start, end) + bytes(16) + \
        struct.pack("<I", flags) + bytes(64)

def padded(record):
    return record + (b"\0" if len(record) % 2 else b"")

def text_terms(flags, *terms):
    lengths = [len(t) for t in terms] + [0] * (10 - len(terms))
    return padded(struct.pack("<HHI10I", 0xFF82, 48 + sum(lengths), flags, *lengths) + b"".join(terms))

def by_field(kind, datatype, operator, name, value=b"", days=0.0):
    return padded(struct.pack("<HHIHH", 0xFF83, 48 + len(name) + len(value), kind, datatype, operator) + bytes(16) +
                  struct.pack("<ddHH", days, 0.0, len(name), len(value)) + name + value)

def form_entry(name, value):
    stored = struct.pack("<HHH", 0x0501, 1, len(value)) + value
    length = (12 + len(name) + len(stored) + 1) & ~1
    return padded(struct.pack("<HHHHI", length, 1, len(name), len(stored), 0) + name + stored)

def fields_in_form(form, entries):
    body = b"".join(form_entry(n, v) for n, v in entries)
    return padded(struct.pack("<HHIHH", 0xFF87, 12 + len(body) + len(form), 0, len(entries), len(form)) + body + form)

QUERY_HEADER = b"\x81\x06" + bytes(4)
ACTION_HEADER = b"\x81\x02"

seeds["agentdesign_fuzz"] = {
    "empty": agent_design(0, assist_info(), QUERY_HEADER, ACTION_HEADER, ACTION_HEADER),
    "criteria": agent_design(0, assist_info(1, 3, 3, 1, 720000, 3, 0x13), QUERY_HEADER +
                             by_field(2, 0x0500, 7, b"$UpdatedBy", b"Ann;Bo") + text_terms(0x20, b"AND") +
                             by_field(1, 0x0400, 8, b"_CreationDate", days=7.0) + text_terms(0x08, b"a", b"bc") +
                             by_field(0, 0x0300, 3, b"Total") + fields_in_form(b"Order", [(b"Subject", b"x"), (b"Owner", b"")]) +
                             padded(struct.pack("<HHIH", 0xFF88, 14, 1, 4) + b"Mine") +
                             padded(struct.pack("<HHIHH", 0xFF89, 15, 0, 1, 5) + b"Order"),
                             ACTION_HEADER),
    "script": agent_design(2, assist_info(), QUERY_HEADER,
                           ACTION_HEADER + struct.pack("<HHII", 0xFF85, 19, 0, 7) + b"Print 1",
                           ACTION_HEADER + struct.pack("<HHII", 0xFF85, 15, 0, 3) + b"\x01\x02\x03"),
    "java": agent_design(3, assist_info(), QUERY_HEADER,
                         ACTION_HEADER + struct.pack("<HHHHH", 0xFF93, 18 + 4 + 2 + 9, 4, 2, 9) + bytes(8) +
                         b"Main" + b"\\x" + b"A.c\0B.c\0\0"),
    "formula": agent_design(1, assist_info(), QUERY_HEADER,
                            ACTION_HEADER + struct.pack("<HHIH", 0xFF84, 14, 1, 4) + b"\x01\x02\x03\x04"),
}

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
for target, files in seeds.items():
    os.makedirs(os.path.join(root, target), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(root, target, name), "wb") as out:
            out.write(data)
