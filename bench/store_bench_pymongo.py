#!/usr/bin/python3
"""The reference side of store_bench: the same operations done with pymongo on the same server.

Reads the generated topics (one JSON object per line) from argv[1] and the database address from the
TOBRASK_BENCH_DB_URI environment variable; prints the figures as JSON.
"""
import datetime
import json
import os
import re
import statistics
import sys
import time

import pymongo

REPEATS = 3
KEYWORD = "长期主义"


def parse_time(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%f%z")


def main():
    topics = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
    client = pymongo.MongoClient(os.environ["TOBRASK_BENCH_DB_URI"], directConnection=True,
                                 socketTimeoutMS=10000, connectTimeoutMS=10000)
    talk = client["zsxq"]["talk"]

    start = time.perf_counter()
    answers = 0
    for i in range(0, len(topics), 20):
        answer = topics[i:i + 20]
        for topic in answer:
            for key in ("modify_time", "stick_time", "create_time"):
                if key in topic:
                    topic[key] = parse_time(topic[key])
        try:
            talk.insert_many(answer, ordered=False)
        except pymongo.errors.BulkWriteError:
            pass
        answers += 1
    save_per_answer_ms = (time.perf_counter() - start) * 1000 / answers

    def page(keyword):
        query = {}
        if keyword.strip():
            query["talk.text"] = {"$regex": ".*" + keyword + ".*", "$options": "is"}
        talk.count_documents(query)
        records = list(talk.find(query).sort("create_time", -1).limit(10))
        assert len(records) <= 10

    def median_ms(work):
        times = []
        for _ in range(REPEATS):
            start = time.perf_counter()
            work()
            times.append((time.perf_counter() - start) * 1000)
        return statistics.median(times)

    print(json.dumps({
        "save_per_answer_ms": save_per_answer_ms,
        "page_ms": median_ms(lambda: page("")),
        "keyword_page_ms": median_ms(lambda: page(KEYWORD)),
    }))


if __name__ == "__main__":
    main()
