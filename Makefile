# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
# The C++ tests run a second time from this build, under the address and undefined-behaviour sanitizers.
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: setup configure build configure-sanitized build-sanitized run test clean

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Less debug information and light optimisation keep this second build short; reports still name lines.
configure-sanitized: setup
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
	  -DQUORVANE_SANITIZE=ON -DQUORVANE_BENCH=OFF

build-sanitized: configure-sanitized
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

run: build
	$(BUILD)/quorvane

# Every suite, with the C++ tests run a second time under the sanitizers.
test: build build-sanitized
	bash scripts/test $(BUILD) $(SANITIZE_BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) ui/dist
