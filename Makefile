# Every target builds its own virtual environment, so a fresh machine needs only python3, a C++20 compiler, cmake and node.
PYTHON ?= python3
VENV ?= .venv
BUILD_DIR ?= build/default
PY := $(VENV)/bin/python
PIP := $(PY) -m pip

.PHONY: demo test bench fuzz fuzz-build venv build tools clean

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
	--config-settings=cmake.define.ZARNIK_TEST_MODULES=ON

build: venv
	$(PIP) install -q $(BUILD_FLAGS) ".[test]"

tools:
	cd tools && npm ci --no-audit --no-fund --silent

demo: build
	$(PY) examples/demo.py

test: build tools
	$(PY) -m pytest -q tests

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
	rm -rf build $(VENV) out
