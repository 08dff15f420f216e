"""fsi-host's frames read back with VTK's own readers, as ParaView reads them: a frame is a multiblock file
with one named block per boundary, each block the pieces the ranks wrote of it. Import after
hosttest.require_vtk()."""

import os
import xml.etree.ElementTree as ET

from vtkmodules.vtkCommonDataModel import vtkMultiBlockDataSet
from vtkmodules.vtkIOXML import vtkXMLMultiBlockDataReader


def frame_files(output):
    """The collection's frames as (time, multiblock file) in file order."""
    root = ET.parse(os.path.join(output, "surfaces.pvd")).getroot()
    assert root.tag == "VTKFile" and root.get("type") == "Collection"
    return [(float(d.get("timestep")), os.path.join(output, d.get("file"))) for d in root.iter("DataSet")]


def read_frame(path):
    """{boundary name: block}, a block a dict: "pieces" (how many), "cells" (triangles, summed over the pieces),
    "points" and every point array by its name, each a dict from vertex ID to a tuple (a vertex on the border
    of two pieces is in both, with the same values)."""
    reader = vtkXMLMultiBlockDataReader()
    reader.SetFileName(path)
    reader.Update()
    assert reader.GetErrorCode() == 0, path
    data = reader.GetOutput()
    blocks = {}
    for b in range(data.GetNumberOfBlocks()):
        name = data.GetMetaData(b).Get(vtkMultiBlockDataSet.NAME())
        pieces = data.GetBlock(b)
        block = {"pieces": pieces.GetNumberOfPieces(), "cells": 0, "points": {}}
        for k in range(pieces.GetNumberOfPieces()):
            piece = pieces.GetPiece(k)
            block["cells"] += piece.GetNumberOfCells()
            point_data = piece.GetPointData()
            ids = point_data.GetArray("vertex_id")
            arrays = [point_data.GetArray(i) for i in range(point_data.GetNumberOfArrays())]
            for i in range(piece.GetNumberOfPoints()):
                vid = int(ids.GetTuple1(i))
                _merge(block["points"], vid, piece.GetPoint(i), path, name)
                for a in arrays:
                    _merge(block.setdefault(a.GetName(), {}), vid, a.GetTuple(i), path, name)
        blocks[name] = block
    return blocks


def _merge(values, vid, value, path, name):
    assert values.setdefault(vid, value) == value, f"{path}: {name}: vertex {vid} differs between pieces"
