#!/usr/bin/python3
"""The foreign side of the interoperability tests, through python3-dbf and python3-dbfread.

interop.py read TABLE   prints one JSON line per record: [deleted, value, value, ...]
interop.py raw TABLE    the same through dbfread, for the records not deleted, every field
                        as dbfread parses it (binary fields such as Visual FoxPro's null flags
                        as hex digits, without deleted flag)
interop.py write FOLDER writes fp.dbf (FoxPro 2 with memo), vfp.dbf (Visual FoxPro types)
                        and db3.dbf (dBASE III with DBT memo, code page 437)
interop.py change TABLE RECNO FIELD TEXT [FIELD TEXT ...]   writes each TEXT into the
                        character field FIELD of record RECNO (counted from 1), in one write
interop.py delete TABLE RECNO              deletes record RECNO
interop.py pack TABLE RECNO                deletes record RECNO and packs the table
interop.py zap TABLE COUNT                 empties the table, then appends COUNT records: each
                        number the record's number times 100, each text and memo all "E"
interop.py append TABLE COUNT              appends COUNT records as zap does
"""
import datetime
import json
import sys

import dbf
import dbfread


def shown(value):
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return "%.4f" % value
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(value, datetime.date):
        return value.isoformat()
    if value is None or value is dbf.Null:
        return None
    if isinstance(value, bytes):
        return value.hex()
    return str(value).rstrip(" ")


def read(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    for record in table:
        row = [dbf.is_deleted(record)] + [shown(record[name]) for name in table.field_names]
        print(json.dumps(row, ensure_ascii=False))
    table.close()


def raw(path):
    for record in dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict"):
        print(json.dumps([shown(value) for value in record.values()], ensure_ascii=False))


def write(folder):
    fp = dbf.Table(folder + "/fp.dbf", "NAME C(20); AMOUNT N(10,2); RATIO F(8,3); SINCE D; ACTIVE L; INFO M",
                   dbf_type="fp", codepage="cp1252")
    fp.open(dbf.READ_WRITE)
    fp.append(("Grünfläche Süd", 1234.5, -1.125, datetime.date(2002, 1, 1), True, "Memo über Flächen €\r\nZeile 2"))
    fp.append(("gelöscht", 7, 0, None, False, ""))
    fp.append(("", 0, 0, None, False, "x" * 3000))
    dbf.delete(fp[1])
    fp.close()

    vfp = dbf.Table(folder + "/vfp.dbf", "NAME C(10); COUNT I; RATE B; PRICE Y; STAMP T; INFO M",
                    dbf_type="vfp", codepage="cp1252")
    vfp.open(dbf.READ_WRITE)
    vfp.append(("Maß", -42, 3.25, 12.75, datetime.datetime(2021, 5, 6, 7, 8, 9), "VFP-Memo"))
    vfp.close()

    db3 = dbf.Table(folder + "/db3.dbf", "NAME C(10); INFO M", dbf_type="db3", codepage="cp437")
    db3.open(dbf.READ_WRITE)
    db3.append(("Müller", "dBASE-Memo mit ä"))
    db3.close()


def opened(path):
    table = dbf.Table(path)
    table.open(dbf.READ_WRITE)
    return table


def change(path, recno, *fields):
    table = opened(path)
    with table[int(recno) - 1] as record:
        for field, text in zip(fields[::2], fields[1::2]):
            record[field.lower()] = text
    table.close()


def delete(path, recno):
    table = opened(path)
    dbf.delete(table[int(recno) - 1])
    table.close()


def pack(path, recno):
    table = opened(path)
    dbf.delete(table[int(recno) - 1])
    table.pack()
    table.close()


def append(path, count, zap=False):
    table = opened(path)
    if zap:
        table.zap()
    first = len(table) + 1
    for n in range(first, first + int(count)):
        values = []
        for name in table.field_names:
            kind = table.field_info(name).field_type
            if kind == dbf.FieldType.NUMERIC:
                values.append(n * 100)
            else:
                values.append("E" * (table.field_info(name).length if kind == dbf.FieldType.CHAR else 3))
        table.append(tuple(values))
    table.close()


if __name__ == "__main__":
    commands = {"read": read, "raw": raw, "write": write, "change": change, "delete": delete, "pack": pack,
                "append": append, "zap": lambda path, count: append(path, count, True)}
    commands[sys.argv[1]](*sys.argv[2:])
