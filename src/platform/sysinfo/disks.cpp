/*
 * Lists mounted block devices with their space, kind and removability. list_disks walks the mount
 * table, resolves each source to the kernel's device name, and looks up the sysfs folder of the
 * whole disk, where the rotational and removable flags live. Space comes from statvfs on the mount
 * point. refresh_disk_space later renews just the space in records the caller has kept, so new
 * mounts show up only through another list_disks.
 */
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/machine.h"
#include "platform/sysinfo/text_fields.h"

#include <filesystem>
#include <set>
#include <sys/statvfs.h>

namespace tovik::sysinfo {

namespace {

// The mount table escapes blanks and backslashes in paths as octal.
std::string unescape_mount_field(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape takes four characters, the backslash and three octal digits: \040 is 0 * 64 +
        // 4 * 8 + 0 = 32, a blank. A backslash followed by anything else is copied as it stands.
        if (field[i] == '\\' && field.size() - i >= 4) {
            const auto digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                                (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// The whole disk a block device belongs to: its own sysfs folder for a disk, the parent's for a
// partition.
std::string disk_folder(const SystemRoots& roots, const std::string& device) {
    const std::string own = roots.sys + "/class/block/" + device;
    std::error_code error;
    // The entries in class/block are links into the device tree. They must be resolved first,
    // because only there is a partition's parent folder its disk, as with sda1 inside sda.
    auto resolved = std::filesystem::canonical(own, error);
    if (error)
        return own;
    // The kernel puts a "partition" file only into the folders of partitions.
    if (std::filesystem::exists(resolved / "partition", error))
        return resolved.parent_path().string();
    return resolved.string();
}

// When statvfs fails, the record keeps the figures it had.
void read_space(DiskRecord& disk) {
    struct statvfs info {};
    if (::statvfs(disk.mount.c_str(), &info) != 0)
        return;
    // Block counts are in units of f_frsize, not f_bsize; the cast makes the product 64 bits wide.
    disk.total = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    // All free blocks, the ones kept for root included.
    disk.free = static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
}

} // namespace

std::vector<DiskRecord> list_disks(const SystemRoots& roots) {
    std::vector<DiskRecord> disks;
    auto text = read_bounded(roots.proc + "/self/mounts", 4 * 1024 * 1024);
    if (!text)
        return disks;
    std::set<std::string> seen;
    for_each_line(*text, [&](std::string_view line) {
        auto fields = split_blanks(line);
        // Drops file systems without a device behind them, such as proc and tmpfs, along with
        // network mounts.
        if (fields.size() < 3 || !fields[0].starts_with("/dev/"))
            return;
        const std::string source = unescape_mount_field(fields[0]);
        const std::string device = std::filesystem::path(source).filename().string();
        // A source mounted several times is listed once, with the mount point that comes first in
        // the table.
        if (device.starts_with("loop") || !seen.insert(source).second)
            return;
        DiskRecord disk;
        disk.name = device;
        disk.mount = unescape_mount_field(fields[1]);
        disk.fs = std::string(fields[2]);
        // /dev/mapper/root and /dev/disk/by-… are links to the kernel's own name (dm-0, sda1),
        // which is what sysfs knows.
        std::string kernel_name = device;
        std::error_code error;
        // If the source cannot be resolved, or leads out of /dev, the name from the mount table is
        // used for the lookup.
        if (auto real = std::filesystem::canonical(source, error);
            !error && real.string().starts_with("/dev/"))
            kernel_name = real.filename().string();
        const std::string folder = disk_folder(roots, kernel_name);
        // Without this file the kind stays at the record's default instead of being guessed.
        if (auto rotational = read_number(folder + "/queue/rotational")) {
            disk.kind = *rotational != 0 ? DiskKind::Hdd : DiskKind::Ssd;
            disk.kind_code = *rotational != 0 ? 1 : 0;
        }
        disk.removable = read_number(folder + "/removable").value_or(0) != 0;
        read_space(disk);
        disks.push_back(std::move(disk));
    });
    return disks;
}

void refresh_disk_space(std::vector<DiskRecord>& disks) {
    // A total of 0 means the space was not learned when the disk was listed; such a disk is not
    // asked again.
    for (auto& disk : disks)
        if (disk.total != 0)
            read_space(disk);
}

} // namespace tovik::sysinfo
