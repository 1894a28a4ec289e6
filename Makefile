# The everyday commands, over the presets in CMakePresets.json. Each first installs the Debian packages it lacks.
#   make          release build: build/release/libqvamux.so and build/release/examples/*
#   make test     builds and runs every test
#   make check    what CI runs: the tests, the tests again under ASan and UBSan, the threaded ones under TSan, the
#                 source, header and clang-tidy checks, a build of hosts against the installed library, a short
#                 run of every fuzzer, and the demo once there is an example program to run it with
#   make demo     builds, makes a short clip, muxes it and shows what the file holds
#   make bench    speed and peak memory of mux_files against mkvmerge, ffmpeg and a plain copy (BENCH_QUICK=1: shorter)
#   make fuzz     builds the fuzzers and runs each for FUZZ_SECONDS (default 60)

JOBS ?= $(shell nproc)
INSTALL_PACKAGES := scripts/install_packages.sh

# $(call build,PRESET[,TARGETS]) and $(call run_tests,PRESET[,CTEST OPTIONS])
build = cmake --preset $(1) --log-level=WARNING >/dev/null && cmake --build build/$(1) -j $(JOBS) $(if $(2),--target $(2))
run_tests = ctest --test-dir build/$(1) -j $(JOBS) --output-on-failure --no-tests=error $(2)

# The demo needs the example muxer of examples/.
DEMO := $(if $(wildcard examples/mux_files.*),demo)

.PHONY: all demo test test-asan test-tsan check check-sources check-headers check-tidy check-install check-fuzz bench fuzz clean
.NOTPARALLEL:

# The library and the example hosts only: the tests are built by `make test`.
PRODUCT := qvamux $(if $(wildcard examples/CMakeLists.txt),mux_files mux_streams)

all:
	@$(INSTALL_PACKAGES) build
	$(call build,release,$(PRODUCT))

demo: all
	@$(INSTALL_PACKAGES) media
	scripts/demo.sh

test:
	@$(INSTALL_PACKAGES) build media test
	$(call build,release)
	$(call run_tests,release)

test-asan:
	@$(INSTALL_PACKAGES) build media test check
	$(call build,asan)
	$(call run_tests,asan)

# The tests that feed one instance from several threads, several instances at once, and late messages from several
# threads after the instance finished, under ThreadSanitizer.
test-tsan:
	@$(INSTALL_PACKAGES) build media test check
	$(call build,tsan,e2e_tests)
	$(call run_tests,tsan,-R '^e2e\.(Threads|HostTimes|HostMistakes|StreamHost)\.')

check-sources:
	@$(INSTALL_PACKAGES) check
	scripts/check_sources.sh

check-headers:
	@$(INSTALL_PACKAGES) build check
	scripts/check_headers.sh

# clang-tidy under .clang-tidy over the library and the example hosts, with the release build's compile commands.
check-tidy:
	@$(INSTALL_PACKAGES) build check
	cmake --preset release --log-level=WARNING >/dev/null
	scripts/check_tidy.sh build/release

# Installs the release build into a temporary prefix and builds and runs hosts against that copy alone.
check-install: all
	@$(INSTALL_PACKAGES) media
	scripts/check_install.sh build/release

# Every fuzzer, built and run briefly over its seeds and regressions.
check-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=10

check: check-sources check-headers check-tidy test test-asan test-tsan check-install check-fuzz $(DEMO)

bench: all
	@$(INSTALL_PACKAGES) media bench
	$(call build,release,read_blocks)
	bench/bench.py --build build/release

fuzz:
	@$(INSTALL_PACKAGES) build media test check
	fuzz/run_fuzzers.sh

clean:
	rm -rf build
