# Every target builds its own virtual environment, so a fresh machine needs only python3, a C++20 compiler, cmake and node.
PYTHON ?= python3
VENV ?= .venv
BUILD_DIR ?= build/default
PY := $(VENV)/bin/python
PIP := $(PY) -m pip

.PHONY: demo test test-asan bench fuzz fuzz-build venv build tools clean

# The build requirements (pinned in pyproject.toml, read from there) live in the venv, and pip builds
# without isolation into one stable folder: pybind11 keeps its path, so CMake rebuilds only what changed,
# and demo, test and bench share one build (the runtime's test module included).
$(VENV)/.created:
	$(PYTHON) -m venv $(VENV)
	$(PIP) install -q --upgrade pip
	touch $@

$(VENV)/.build-requires: pyproject.toml $(VENV)/.created
	$(PIP) install -q $$($(PY) -c 'import tomllib; print(" ".join(tomllib.load(open("pyproject.toml", "rb"))["build-system"]["requires"]))')
	touch $@

venv: $(VENV)/.build-requires

BUILD_FLAGS := --no-build-isolation --config-settings=build-dir=$(BUILD_DIR) \
	--config-settings=cmake.define.ZARNIK_TEST_MODULES=ON \
	$(if $(SANITIZE),--config-settings=cmake.define.ZARNIK_SANITIZE=ON --config-settings=install.strip=false)

build: venv
	$(PIP) install -q $(BUILD_FLAGS) ".[test]"

tools:
	cd tools && npm ci --no-audit --no-fund --silent

demo: build
	$(PY) examples/demo.py

test: build tools
	$(PY) -m pytest -q tests

# The sanitized build has a folder and venv of its own, so it and the plain build never rebuild each other.
ASAN_VENV ?= .venv-asan
ASAN_DIR ?= build/asan
ASAN_REPORTS := $(CURDIR)/$(ASAN_DIR)/reports
ASAN_SHIMS := $(CURDIR)/$(ASAN_DIR)/shims
# python itself is not instrumented, so the ASan runtime must be loaded before anything else, and
# libstdc++ with it: loaded later, by a module, its __cxa_throw is missed by ASan's interceptor and the
# first C++ exception aborts. Python's own allocator would hide freed objects from ASan.
# A failed allocation returns null, as without ASan, rather than ending the process: the quarvel
# memory-limit test caps RLIMIT_AS and expects MemoryError.
# Reports go to files, since a report from a child process the tests spawn would only reach a captured
# stderr; any file fails the run.
ASAN_ENV := PYTHONMALLOC=malloc \
	LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libstdc++.so)" \
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:log_path=$(ASAN_REPORTS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$(ASAN_REPORTS)/ubsan \
	PATH="$(ASAN_SHIMS):$$PATH"

# node runs without the preload (shimmed first on PATH): Chromium, which the viewer tests start through
# it, hangs with it.
test-asan: tools
	$(MAKE) --no-print-directory build VENV=$(ASAN_VENV) BUILD_DIR=$(ASAN_DIR) SANITIZE=1
	mkdir -p $(ASAN_SHIMS) && printf '#!/bin/sh\nunset LD_PRELOAD\nexec %s "$$@"\n' "$$(command -v node)" \
	  > $(ASAN_SHIMS)/node && chmod +x $(ASAN_SHIMS)/node
	rm -rf $(ASAN_REPORTS) && mkdir -p $(ASAN_REPORTS)
	env $(ASAN_ENV) $(ASAN_VENV)/bin/python -m pytest -q tests; status=$$?; \
	if [ -n "$$(ls -A $(ASAN_REPORTS))" ]; then \
	  for f in $(ASAN_REPORTS)/*; do echo "== $$f"; awk 'NR <= 30 || /^SUMMARY/' "$$f"; done; \
	  echo "sanitizer reports above: failing"; exit 1; \
	fi; exit $$status

bench: venv
	$(PIP) install -q $(BUILD_FLAGS) ".[test,bench]"
	$(PY) bench/run.py

# libFuzzer targets of the reader kernels (clang only); `make fuzz FUZZ_TIME=20` in CI.
CLANGXX ?= clang++
FUZZ_DIR ?= build/fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS := obj_faces obj_groups mtl
FUZZ_KERNEL := src/zarnik/geometry/extrusions/obj_kernel.cpp

FUZZ_FLAGS := -std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -Isrc

fuzz-build:
	mkdir -p $(FUZZ_DIR)
	$(CLANGXX) $(FUZZ_FLAGS) -fsanitize=fuzzer-no-link -c $(FUZZ_KERNEL) -o $(FUZZ_DIR)/kernel.o
	for t in $(FUZZ_TARGETS); do \
	  $(CLANGXX) $(FUZZ_FLAGS) -fsanitize=fuzzer tests/fuzz/fuzz_$$t.cpp $(FUZZ_DIR)/kernel.o -o $(FUZZ_DIR)/fuzz_$$t || exit 1; \
	done

fuzz: fuzz-build
	tests/fuzz/run.sh $(FUZZ_TIME) $(FUZZ_DIR)

clean:
	rm -rf build $(VENV) $(ASAN_VENV) out
