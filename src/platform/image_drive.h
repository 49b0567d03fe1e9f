// The drives whose root is an image file or a block device: the open image and its mounted
// FAT volume, remounted when the file is replaced or the medium in the device changes. Used
// by the DOS services only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fat_image.h"
#include "platform/media_formats.h"

namespace disklore {

// An image opened read-only with its volume; files open on the drive keep it alive, so they
// go on reading what they opened even when the drive is remounted.
struct ImageVolume {
  int fd = -1;
  MediumBytes medium;  // what a compressed or sector image holds (empty for a plain image)
  FatVolume fat;
  ImageVolume() = default;
  ImageVolume(const ImageVolume&) = delete;
  ImageVolume& operator=(const ImageVolume&) = delete;
  ~ImageVolume();
};

// A file open on an image drive.
struct ImageFile {
  std::shared_ptr<ImageVolume> volume;
  std::vector<uint32_t> clusters;
  uint32_t size = 0;
  int64_t position = 0;
};

// The kind of image a drive has mounted ("" plain, "IMD", "gz", "gz IMD", "ISO", ...).
std::string ImageDriveKind(int drive);
// True when the host path names a regular file or a block device (what an image drive is).
bool IsImageHost(const std::string& hostPath);
// The mounted volume of drive (0 = A:) whose root is hostPath; 0, or the code of why it
// cannot be read (not ready, a boot sector that describes no FAT volume, ...).
uint16_t MountImageDrive(int drive, const std::string& hostPath,
                         std::shared_ptr<ImageVolume>& volume);
// Why the last mount of drive failed, in words for the user ("not a FAT volume", "empty
// file", ...); empty when it succeeded.
std::string ImageDriveProblem(int drive);
// The words for an errno met opening or reading a drive ("no such file or directory", ...).
std::string HostErrorReason(int err);
// Drops what is kept of a drive (its root was changed).
void ForgetImageDrive(int drive);

}  // namespace disklore
