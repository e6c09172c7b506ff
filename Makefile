# make test  - installs what is missing, builds, runs every test
# make demo  - installs what is missing, builds, starts the meter simulator and the console
#              (PLANT_LINK=localhost:1883: publishing to the MQTT broker there; PLANT_LINK=off: not)
# make fuzz  - builds the core's fuzz targets with clang and runs each for FUZZ_SECONDS
# make package - the Debian package dalmora_<version>_<arch>.deb in $(BUILD)/
JOBS  ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20

.PHONY: all deps configure build test test-asan fuzz demo package clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDALMORA_SANITIZE=ON -DDALMORA_BENCHMARKS=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# The core alone, built with clang for libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDALMORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

demo: build
	PLANT_LINK="$(PLANT_LINK)" scripts/demo.sh $(BUILD)

# The release build of the tests' folder (optimised, stripped when packed), prefix /usr. Only
# what the package holds is built here; after `make test` nothing is.
package: configure
	cmake --build $(BUILD) -j$(JOBS) --target dalmora dalmora-meter-sim dalmora-install-files
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
