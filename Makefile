# The everyday commands, over the presets in CMakePresets.json. Each first installs the packages it lacks.

JOBS ?= $(shell nproc)
INSTALL_PACKAGES := scripts/install_packages.sh

# $(call build,PRESET[,TARGETS]) and $(call run_tests,PRESET[,CTEST OPTIONS])
build = cmake --preset $(1) --log-level=WARNING >/dev/null && cmake --build build/$(1) -j $(JOBS) $(if $(2),--target $(2))
run_tests = ctest --test-dir build/$(1) -j $(JOBS) --output-on-failure --no-tests=error $(2)

.PHONY: all test test-asan check check-sources clean
.NOTPARALLEL:

all:
	@$(INSTALL_PACKAGES) build
	$(call build,release)

test:
	@$(INSTALL_PACKAGES) build media test
	$(call build,release)
	$(call run_tests,release)

test-asan:
	@$(INSTALL_PACKAGES) build media test check
	$(call build,asan)
	$(call run_tests,asan)

check-sources:
	@$(INSTALL_PACKAGES) check
	scripts/check_sources.sh

check: check-sources test test-asan

clean:
	rm -rf build
