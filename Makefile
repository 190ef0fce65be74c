# Every target builds its own virtual environment, so a fresh machine needs only python3, a C++20 compiler, cmake and node.
PYTHON ?= python3
VENV ?= .venv
BUILD_DIR ?= build/default
PY := $(VENV)/bin/python
PIP := $(PY) -m pip

.PHONY: demo test bench venv build build-test tools clean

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

clean:
	rm -rf build $(VENV) out
