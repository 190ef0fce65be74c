# Every target builds its own virtual environment, so a fresh machine needs only python3, a C++20 compiler, cmake and node.
PYTHON ?= python3
VENV ?= .venv
BUILD_DIR ?= build/default
PY := $(VENV)/bin/python
PIP := $(PY) -m pip

.PHONY: demo test bench fuzz fuzz-build venv build build-test tools clean

$(VENV)/.created:
	$(PYTHON) -m venv $(VENV)
	$(PIP) install -q --upgrade pip
	touch $@

venv: $(VENV)/.created

build: venv
	$(PIP) install -q . --config-settings=build-dir=$(BUILD_DIR)

build-test: venv
	$(PIP) install -q ".[test]" --config-settings=build-dir=$(BUILD_DIR)-test --config-settings=cmake.define.ZARNIK_TEST_MODULES=ON

tools:
	cd tools && npm ci --no-audit --no-fund --silent

demo: build
	$(PY) examples/demo.py

test: build-test tools
	$(PY) -m pytest -q tests

bench: venv
	$(PIP) install -q ".[bench]" --config-settings=build-dir=$(BUILD_DIR)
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
	rm -rf build $(VENV) out
