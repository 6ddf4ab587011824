# The front door: `make run` and `make test` set up, build, and then start the application or run every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
DEPS_DIR ?= $(HOME)/.cache/tobrask/ferretdb-v1.24.2
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup configure build run test install package bench format clean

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

bench: build
	@bash bench/run.sh "$(BUILD_DIR)"

format:
	@find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf "$(BUILD_DIR)"
