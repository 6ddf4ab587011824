#pragma once
// A real database server for the tests of one executable: started by MongoManager on a temporary
// workspace and a free port, with the process-wide client pointed at it.

#include <memory>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "store/dbms.h"
#include "support/temp_dir.h"

namespace tobrask::test {

int free_port();

class DatabaseEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static MongoManager& manager();

private:
    std::unique_ptr<TempDir> workspace_;
    static std::unique_ptr<MongoManager> manager_;
};

// Removes every document of the five collections, keeping their indexes.
void clear_collections();

// Writes `document` into `collection` as it is, past the repository's checks: a record that an older
// version or another client may have left behind.
void insert_raw(const char* collection, const nlohmann::ordered_json& document);

// Base for tests that use the database: every test starts with empty collections.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { clear_collections(); }
};

}  // namespace tobrask::test
