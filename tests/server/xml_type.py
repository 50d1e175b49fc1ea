#!/usr/bin/python3
"""xml on the wire, through pytds: a column goes out as XMLTYPE (0xF1) with no schema and its
value as PLP UTF-16, in the form the server keeps it; an xml RPC parameter, untyped or naming a
schema collection, arrives checked; a malformed one fails with 9400's family; and a TDS 7.1
client gets the column as ntext, as SQL Server sends it to one.

Usage: xml_type.py DEVSERVER
"""
import secrets
import sys
import unittest

import pytds
import pytds.tds_base
import pytds.tds_types

from standin import StandIn

DEVSERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "acctcheck-devserver"
PASSWORD = "Xml-" + secrets.token_hex(6)


def xml_argument(value, schema=None):
    column = pytds.tds_base.Column(type=pytds.tds_types.XmlType(), value=value)
    column.serializer = pytds.tds_types.XmlSerializer(schema)
    return column


class XmlTypeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = StandIn(DEVSERVER, PASSWORD, limit=120)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_column_is_xmltype_in_its_kept_form(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("create table #x(id int, doc xml)")
            cur.execute("insert into #x values (1, '<?xml version=\"1.0\"?><a  b=''1''><c></c>\u4e2d</a>'), "
                        "(2, N'<e/>'), (3, null)")
            cur.execute("select doc from #x order by id")
            self.assertEqual(cur.description[0][1], pytds.tds_base.SYBMSXML)
            self.assertEqual(cur.fetchall(), [('<a b="1"><c/>\u4e2d</a>',), ('<e/>',), (None,)])

    def test_xml_parameters(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("create xml schema collection dbo.shapes as N'<schema xmlns=\"http://www.w3.org/2001/XMLSchema\"/>'")
            cur.execute("select %s, datalength(%s)", (xml_argument("<p  q='r'></p>"), xml_argument("<a/>")))
            self.assertEqual(cur.fetchone(), ('<p q="r"/>', 8))
            typed = {"dbname": "master", "owner": "dbo", "collection": "shapes"}
            cur.execute("select %s", (xml_argument("<s>\u20ac</s>", typed),))
            self.assertEqual(cur.fetchone(), ("<s>\u20ac</s>",))
            cur.execute("select %s", (xml_argument(None),))
            self.assertEqual(cur.fetchone(), (None,))
            with self.assertRaises(pytds.OperationalError) as caught:
                cur.execute("select %s", (xml_argument("<p><q></p>"),))
            self.assertEqual(caught.exception.msg_no, 9436)
            self.assertEqual(caught.exception.text,
                             "XML parsing: line 1, character 10, end tag does not match start tag")
            cur.execute("drop xml schema collection dbo.shapes")

    def test_tds_7_1_gets_ntext(self):
        with self.server.connect(tds_version=pytds.tds_base.TDS71) as conn, conn.cursor() as cur:
            cur.execute("select cast('<a><b></b></a>' as xml), cast(null as xml)")
            self.assertEqual(cur.description[0][1], pytds.tds_base.SYBNTEXT)
            self.assertEqual(cur.fetchone(), ("<a><b/></a>", None))


if __name__ == "__main__":
    unittest.main()
