/* eio_fs BACKING MOUNTPOINT [FUSE OPTIONS...]
 * A file system in user space (libfuse 3) that passes everything through to
 * the folder BACKING, except that reading a file named "r-config.sys" or
 * "commands" fails with EIO (a read error of the device) from byte 4096 on:
 * a read that starts before byte 4096 gets the bytes up to there, a read
 * that starts at or behind it gets the error.  Those two files are opened
 * without the kernel's page cache (direct_io), so that every read of the
 * program reaches here with its own offset and the kernel neither reads
 * ahead nor takes the short read for the end of the file.
 * A host program of the tests (with_read_errors.sh mounts it); it daemonizes
 * once mounted, and exits non-zero when it cannot mount. */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

enum { kReadableBytes = 4096 };

static int backing = -1;

/* The path relative to BACKING ("." for the root). */
static const char* Rel(const char* path) {
  while (*path == '/') ++path;
  return *path ? path : ".";
}

static int Failing(const char* path) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  return strcmp(base, "r-config.sys") == 0 || strcmp(base, "commands") == 0;
}

static int Result(int rc) { return rc < 0 ? -errno : rc; }

static void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  (void)conn;
  cfg->use_ino = 0;
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  return NULL;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  if (fi) return Result(fstat((int)fi->fh, st));
  return Result(fstatat(backing, Rel(path), st, AT_SYMLINK_NOFOLLOW));
}

static int Access(const char* path, int mask) { return Result(faccessat(backing, Rel(path), mask, 0)); }

static int ReadLink(const char* path, char* buf, size_t size) {
  ssize_t n = readlinkat(backing, Rel(path), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

static int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                   enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  int fd = openat(backing, Rel(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return -errno;
  }
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    struct stat st;
    memset(&st, 0, sizeof st);
    st.st_ino = entry->d_ino;
    st.st_mode = (mode_t)entry->d_type << 12;
    if (fill(buf, entry->d_name, &st, 0, 0)) break;
  }
  closedir(dir);
  return 0;
}

static int MkDir(const char* path, mode_t mode) { return Result(mkdirat(backing, Rel(path), mode)); }
static int Unlink(const char* path) { return Result(unlinkat(backing, Rel(path), 0)); }
static int RmDir(const char* path) { return Result(unlinkat(backing, Rel(path), AT_REMOVEDIR)); }
static int SymLink(const char* from, const char* to) { return Result(symlinkat(from, backing, Rel(to))); }

static int Rename(const char* from, const char* to, unsigned int flags) {
  return Result(renameat2(backing, Rel(from), backing, Rel(to), flags));
}

static int ChMod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  if (fi) return Result(fchmod((int)fi->fh, mode));
  return Result(fchmodat(backing, Rel(path), mode, 0));
}

static int ChOwn(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi) {
  if (fi) return Result(fchown((int)fi->fh, uid, gid));
  return Result(fchownat(backing, Rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  if (fi) return Result(ftruncate((int)fi->fh, size));
  int fd = openat(backing, Rel(path), O_WRONLY);
  if (fd < 0) return -errno;
  int rc = Result(ftruncate(fd, size));
  close(fd);
  return rc;
}

static int UTimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi) {
  if (fi) return Result(futimens((int)fi->fh, tv));
  return Result(utimensat(backing, Rel(path), tv, AT_SYMLINK_NOFOLLOW));
}

static void Direct(const char* path, struct fuse_file_info* fi) {
  if (Failing(path)) {
    fi->direct_io = 1;
    fi->keep_cache = 0;
  }
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  int fd = openat(backing, Rel(path), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  Direct(path, fi);
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  int fd = openat(backing, Rel(path), fi->flags);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  Direct(path, fi);
  return 0;
}

static int Read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  if (Failing(path)) {
    if (offset >= kReadableBytes) return -EIO;
    if ((off_t)size > kReadableBytes - offset) size = (size_t)(kReadableBytes - offset);
  }
  ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int Write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  ssize_t n = pwrite((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int StatFs(const char* path, struct statvfs* st) {
  (void)path;
  return Result(fstatvfs(backing, st));
}

static int Release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static int FSync(const char* path, int datasync, struct fuse_file_info* fi) {
  (void)path;
  return Result(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static const struct fuse_operations kOperations = {
    .init = Init,
    .getattr = GetAttr,
    .access = Access,
    .readlink = ReadLink,
    .readdir = ReadDir,
    .mkdir = MkDir,
    .symlink = SymLink,
    .unlink = Unlink,
    .rmdir = RmDir,
    .rename = Rename,
    .chmod = ChMod,
    .chown = ChOwn,
    .truncate = Truncate,
    .utimens = UTimens,
    .open = Open,
    .create = Create,
    .read = Read,
    .write = Write,
    .statfs = StatFs,
    .release = Release,
    .fsync = FSync,
};

int main(int argc, char* argv[]) {
  if (argc < 3) {
    fprintf(stderr, "usage: eio_fs BACKING MOUNTPOINT [FUSE OPTIONS...]\n");
    return 2;
  }
  backing = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (backing < 0) {
    perror(argv[1]);
    return 1;
  }
  /* The rest are fuse_main's: the mount point and its options. */
  argv[1] = argv[0];
  return fuse_main(argc - 1, argv + 1, &kOperations, NULL);
}
