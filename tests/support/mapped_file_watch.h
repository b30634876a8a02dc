// Maps a data file the way a singer does and checks, after a writer has run, that the file was
// replaced (a new inode) and the old mapping still holds every byte it had: a writer that cut the
// file in place would kill a running singer with SIGBUS.
#pragma once

#include "singer/mem_file.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace test_support {

class MappedFileWatch {
public:
    explicit MappedFileWatch(const std::string& path)
        : path_(path), before_(readFileBytes(path)),
          mapped_(zelvar::AllocMemFile(path, size_)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            inode_ = st.st_ino;
    }
    ~MappedFileWatch() { zelvar::FreeMemFile(mapped_); }
    MappedFileWatch(const MappedFileWatch&) = delete;
    MappedFileWatch& operator=(const MappedFileWatch&) = delete;

    bool mapped() const { return mapped_ != nullptr && inode_ != 0; }
    const std::string& before() const { return before_; }

    void expectReplacedAndMappingWhole() const {
        ASSERT_TRUE(mapped());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped_), size_), before_);
        struct stat now {};
        ASSERT_EQ(::stat(path_.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, inode_) << path_ << " was rewritten in place";
    }

private:
    std::string path_;
    std::string before_;
    uint64_t size_ = 0;
    const unsigned char* mapped_ = nullptr;
    ino_t inode_ = 0;
};

} // namespace test_support
