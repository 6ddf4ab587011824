# The front door: `make run` and `make test` set up, build, and then start the application or run every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
DEPS_DIR ?= $(HOME)/.cache/tobrask/ferretdb-v1.24.2
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup configure build run test install package bench fuzz test-asan format clean

all: build

setup:
	@bash scripts/setup.sh "$(DEPS_DIR)"

configure: setup
	@cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DFERRETDB_BINARY="$(DEPS_DIR)/ferretdb" >/dev/null

build: configure
	@cmake --build "$(BUILD_DIR)" -j $(JOBS)

run: build
	"$(BUILD_DIR)/app/tobrask"

test: build
	cd "$(BUILD_DIR)" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install "$(BUILD_DIR)" --prefix "$(PREFIX)"

# A Debian package of the build, with the run-time dependencies in its control file.
package: build
	cd "$(BUILD_DIR)" && cpack -G DEB
	dpkg-deb --info "$(BUILD_DIR)"/tobrask_*.deb

# libFuzzer targets (clang, ASan + UBSan) in their own tree; each runs FUZZ_SECONDS (10 minutes).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B "$(FUZZ_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOBRASK_FUZZ=ON \
	    -DTOBRASK_SANITIZE=address,undefined -DFERRETDB_BINARY="$(DEPS_DIR)/ferretdb" >/dev/null
	@cmake --build "$(FUZZ_DIR)" --target fuzz_targets -j $(JOBS)
	bash fuzz/run.sh "$(FUZZ_DIR)" $(FUZZ_SECONDS)

# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded suites
# (harvest thread, export workers, log queue) under ThreadSanitizer. Any report fails the run.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp
test-asan: setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOBRASK_SANITIZE=address,undefined \
	    -DFERRETDB_BINARY="$(DEPS_DIR)/ferretdb" >/dev/null
	@$(SANITIZER_ENV) cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SANITIZER_ENV) xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS) -E install_test
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOBRASK_SANITIZE=thread \
	    -DFERRETDB_BINARY="$(DEPS_DIR)/ferretdb" >/dev/null
	@# Build-time tools (picture rendering on Qt's thread pool) are not what is under test here.
	@TSAN_OPTIONS=report_bugs=0 cmake --build build-tsan -j $(JOBS) --target core_tests spider_tests batch_export_tests
	cd build-tsan/tests && for suite in core_tests spider_tests batch_export_tests; do \
	    $(SANITIZER_ENV) ./$$suite || exit 1; done

bench: build
	@bash bench/run.sh "$(BUILD_DIR)"

format:
	@find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf "$(BUILD_DIR)" build-asan build-tsan build-fuzz
