#!/usr/bin/python3
"""Writes one face of a TrueType collection as a single-face .ttf: extract_font.py <ttc> <family> <out>."""
import sys
from fontTools.ttLib import TTCollection

collection_path, family, out_path = sys.argv[1:4]
for font in TTCollection(collection_path).fonts:
    if font["name"].getDebugName(1) == family:
        font.save(out_path)
        break
else:
    sys.exit(f"{family} not found in {collection_path}")
