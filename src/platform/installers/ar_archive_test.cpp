/*
 * Writes small archives into a scratch folder and reads them back through a descriptor, to pin the
 * member limit and the place of the last member.
 */
#include "platform/installers/ar_archive.h"

#include "common/unique_fd.h"
#include "platform/installers/testing/signing_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>

namespace tovik::platform {
namespace {

// One member as ar writes it: the 60-byte header, the bytes, a padding byte after an odd size.
std::string member(const std::string& name, const std::string& bytes) {
    // The field widths 16 + 12 + 6 + 6 + 8 + 10 and the two closing characters make 60; the last
    // byte is for snprintf's terminating null. A name longer than 16 characters would shift the
    // fields after it.
    char header[61];
    std::snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "0",
                  "0", "100644", bytes.size());
    std::string out(header, 60);
    out += bytes;
    if (bytes.size() % 2 == 1)
        out += '\n';
    return out;
}

class ArArchiveTest : public ::testing::Test {
  protected:
    Result<std::vector<ArMember>> read(const std::string& bytes) {
        const std::string path = dir.path() + "/archive";
        testing::write_file(path, bytes);
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return Error::os(errno);
        return read_ar_members(fd.get());
    }
    testing::ScratchDir dir;
};

TEST_F(ArArchiveTest, HoldsAtMostSixteenMembers) {
    std::string archive = "!<arch>\n";
    for (int i = 1; i <= 16; ++i)
        archive += member("m" + std::to_string(i), i % 2 ? "odd" : "even");
    auto sixteen = read(archive);
    ASSERT_TRUE(sixteen.ok()) << sixteen.error().text();
    ASSERT_EQ(sixteen->size(), 16u);
    EXPECT_EQ(sixteen->back().name, "m16");
    // The sixteenth member holds "even", which needs no padding, so its data are the last four
    // bytes of the archive.
    EXPECT_EQ(sixteen->back().offset, archive.size() - 4);
    EXPECT_EQ(sixteen->back().size, 4u);

    // Both members are well formed, so the refusal comes from the count and not from the layout
    // checks, which run before it.
    for (const std::string& seventeenth : {member("m17", ""), member("m17", "x")}) {
        auto refused = read(archive + seventeenth);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), not_a_package_text);
    }
}

} // namespace
} // namespace tovik::platform
