"""One frame's ParaView files, as the writer makes them in both encodings, read back with VTK's own
multiblock reader: each boundary a named block of its pieces, and every coordinate, cell and value as
written, to the bit."""

import json
import os
import struct
import subprocess
import unittest

import hosttest
from hosttest import Scratch

hosttest.require_vtk()
from vtkmodules.vtkCommonCore import VTK_DOUBLE, VTK_INT, VTK_LONG_LONG, vtkIdList  # noqa: E402
from vtkmodules.vtkCommonDataModel import VTK_TRIANGLE, vtkCompositeDataSet  # noqa: E402
from vtkmodules.vtkIOXML import vtkXMLMultiBlockDataReader  # noqa: E402

SAMPLE = os.environ["FSI_VTK_SAMPLE"]
# Int32 and Int64 as VTK reads them.
INTEGERS = [VTK_INT, VTK_LONG_LONG]


def bits(values):
    """Doubles as their bytes: -0 is not 0."""
    return [struct.pack("<d", v) for v in values]


def tuples(array):
    return [array.GetTuple(i) for i in range(array.GetNumberOfTuples())]


class MultiBlockReadback(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        result = subprocess.run([SAMPLE, cls.scratch.path], capture_output=True, text=True, timeout=60)
        assert result.returncode == 0, result.stderr
        with open(os.path.join(cls.scratch.path, "expected.json"), encoding="utf-8") as f:
            cls.expected = json.load(f)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def read(self, encoding):
        reader = vtkXMLMultiBlockDataReader()
        reader.SetFileName(os.path.join(self.scratch.path, f"{encoding}.vtm"))
        reader.Update()
        self.assertEqual(reader.GetErrorCode(), 0)
        return reader.GetOutput()

    def assert_arrays_equal(self, data, expected, where):
        self.assertEqual(sorted(data.GetArrayName(i) for i in range(data.GetNumberOfArrays())), sorted(expected),
                         where)
        for name, e in expected.items():
            array = data.GetArray(name)
            self.assertEqual(array.GetNumberOfComponents(), e["components"], (where, name))
            self.assertIn(array.GetDataType(), INTEGERS if e["integer"] else [VTK_DOUBLE], (where, name))
            values = [v for t in tuples(array) for v in t]
            self.assertEqual(bits(values), bits(e["values"]), (where, name))

    def assert_piece_equal(self, piece, expected, where):
        self.assertEqual(piece.GetClassName(), "vtkPolyData", where)
        if piece.GetNumberOfPoints():
            self.assertEqual(piece.GetPoints().GetDataType(), VTK_DOUBLE, where)
        points = [piece.GetPoint(i) for i in range(piece.GetNumberOfPoints())]
        self.assertEqual([bits(p) for p in points], [bits(p) for p in expected["points"]], where)
        triangles = []
        ids = vtkIdList()
        for c in range(piece.GetNumberOfCells()):
            self.assertEqual(piece.GetCellType(c), VTK_TRIANGLE, where)
            piece.GetCellPoints(c, ids)
            triangles.append([ids.GetId(k) for k in range(ids.GetNumberOfIds())])
        self.assertEqual(triangles, expected["triangles"], where)
        self.assert_arrays_equal(piece.GetPointData(), expected["point_data"], where)
        self.assert_arrays_equal(piece.GetCellData(), expected["cell_data"], where)

    def test_each_block_has_its_name_and_its_pieces_as_written(self):
        for encoding in ["compressed", "ascii"]:
            with self.subTest(encoding):
                frame = self.read(encoding)
                self.assertEqual(frame.GetNumberOfBlocks(), len(self.expected))
                for i, block in enumerate(self.expected):
                    where = (encoding, block["name"])
                    self.assertEqual(frame.GetMetaData(i).Get(vtkCompositeDataSet.NAME()), block["name"])
                    pieces = frame.GetBlock(i)
                    self.assertEqual(pieces.GetClassName(), "vtkMultiPieceDataSet", where)
                    self.assertEqual(pieces.GetNumberOfPieces(), len(block["pieces"]), where)
                    for k, piece in enumerate(block["pieces"]):
                        self.assert_piece_equal(pieces.GetPiece(k), piece, (*where, k))


if __name__ == "__main__":
    hosttest.main()
