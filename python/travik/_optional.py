"""The packages that only some functions need: numpy, pandas, dask,
distributed and matplotlib. `import travik` works without any of them."""
import importlib
from types import ModuleType

DEBIAN_PACKAGES = {"numpy": "python3-numpy", "pandas": "python3-pandas", "dask": "python3-dask",
                   "distributed": "python3-distributed", "matplotlib": "python3-matplotlib"}


def need(module: str, what: str) -> ModuleType:
    """The module, or an ImportError that says which package to install."""
    top = module.split(".")[0]
    try:
        return importlib.import_module(module)
    except ImportError:
        raise ImportError(f"{what} needs {top}: install it (Debian: apt-get install "
                          f"{DEBIAN_PACKAGES[top]}; elsewhere: pip install {top})") from None
