#!/usr/bin/python3
"""The reference side of export_bench: the same documents written with python-docx and ReportLab.

export_bench_reference.py single|merged <topics.jsonl> <images dir> <font file> <placeholder> <output dir>
"""
import datetime
import os
import re
import shutil
import sys
import urllib.parse
from xml.sax.saxutils import escape

import docx
from docx.shared import Inches
from reportlab.lib.pagesizes import letter
from reportlab.lib.styles import getSampleStyleSheet
from reportlab.lib.units import inch
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import Image, PageBreak, Paragraph, SimpleDocTemplate, Spacer
from reportlab.lib.utils import ImageReader

CST = datetime.timezone(datetime.timedelta(hours=8))
PATTERNS = [re.compile(p) for p in (
    r'<e type="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />',
    r'<e type="web" href="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />',
    r'<e type="mention" uid="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />',
    r'<e type="hashtag" hid="[^"]+" title="([^"]+)"(?: style="([^"]+)")? />')]


def format_topic_text(text):
    for pattern in PATTERNS:
        text = pattern.sub(lambda m: urllib.parse.unquote(m.group(1)), text)
    return text


def article(topic, images_dir, placeholder):
    created = datetime.datetime.strptime(topic["create_time"], "%Y-%m-%dT%H:%M:%S.%f%z").astimezone(CST)
    images = []
    for image in topic["talk"].get("images", []):
        folder = os.path.join(images_dir, str(image["image_id"]))
        best = placeholder
        for size in ("original", "large", "thumbnail"):
            candidate = os.path.join(folder, f"{size}.{image['type']}")
            if os.path.exists(candidate):
                best = candidate
                break
        images.append((image["image_id"], image["type"], best))
    return {"title": created.strftime("%Y-%m-%d_%H-%M-%S"), "author": topic["talk"]["owner"]["name"],
            "date": created.strftime("%Y-%m-%d %H:%M"), "text": format_topic_text(topic["talk"].get("text", "")),
            "images": images}


def subtitle(a):
    return f"作者: {a['author']}, 发布时间: {a['date']}"


def markdown(a):
    out = f"\n# {a['title']}\n\n\n{subtitle(a)}\n\n\n{a['text']}\n\n"
    for image_id, kind, _ in a["images"]:
        out += f"\n![](assets/{image_id}.{kind})\n"
    return out


def copy_images(folder, a):
    for image_id, kind, best in a["images"]:
        os.makedirs(os.path.join(folder, "assets"), exist_ok=True)
        shutil.copy(best, os.path.join(folder, "assets", f"{image_id}.{kind}"))


def docx_articles(document, articles):
    for a in articles:
        document.add_heading(a["title"], level=1)
        document.add_heading(subtitle(a), level=2)
        for line in a["text"].split("\n"):
            if line.strip():
                document.add_paragraph(line)
        for _, _, best in a["images"]:
            document.add_picture(best, width=Inches(4))
            document.add_paragraph()


def pdf_flow(articles, merged):
    styles = getSampleStyleSheet()
    title, heading, body = styles["Title"], styles["Heading2"], styles["BodyText"]
    title.fontName = heading.fontName = body.fontName = "SimSun"
    title.fontSize, heading.fontSize = 12, 10
    flow = []
    for a in articles:
        if merged and flow:
            flow.append(PageBreak())
        flow.append(Paragraph(escape(a["title"]), title))
        flow.append(Paragraph(escape(subtitle(a)), heading))
        for line in a["text"].split("\n"):
            flow.append(Paragraph(escape(line), body))
        flow.append(Spacer(1, 0.2 * inch))
        for _, _, best in a["images"]:
            w, h = ImageReader(best).getSize()
            if w > 456 or h > 636:
                ratio = h / w
                if w / 456 > h / 636:
                    w, h = 456, (int(456 * ratio) if merged else 456 * ratio)
                else:
                    w, h = int(636 / ratio), 636
            flow.append(Image(best, width=w, height=h))
    return flow


def write(folder, name, articles, merged):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".md"), "w", encoding="utf-8") as out:
        for a in articles:
            out.write(markdown(a) + ("\n" if merged else ""))
            copy_images(folder, a)
    document = docx.Document()
    docx_articles(document, articles)
    document.save(os.path.join(folder, name + ".docx"))
    SimpleDocTemplate(os.path.join(folder, name + ".pdf"), pagesize=letter).build(pdf_flow(articles, merged))


def main():
    mode, data, images_dir, font, placeholder, output = sys.argv[1:7]
    import json
    pdfmetrics.registerFont(TTFont("SimSun", font))
    articles = [article(json.loads(line), images_dir, placeholder) for line in open(data, encoding="utf-8")]
    if mode == "single":
        for a in articles:
            write(os.path.join(output, a["title"]), a["title"], [a], False)
    else:
        write(os.path.join(output, "merged"), "merged", articles, True)


if __name__ == "__main__":
    main()
