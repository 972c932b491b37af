"""The example notebook runs from top to bottom and shows its pictures; the plots draw what
they are given."""

from pathlib import Path

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import nbclient  # noqa: E402
import nbformat  # noqa: E402

import percolation  # noqa: E402

NOTEBOOK = Path(__file__).parent.parent / "examples" / "percolation.ipynb"


def test_the_notebook_runs_and_shows_its_pictures(tmp_path, monkeypatch):
    monkeypatch.setenv("PERCOLATION_PICTURES", str(tmp_path))
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    # A cell that raises stops the run with CellExecutionError, naming the cell.
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3").execute()
    pictures = [
        output
        for cell in notebook.cells
        if cell.cell_type == "code"
        for output in cell.outputs
        if "image/png" in output.get("data", {})
    ]
    assert len(pictures) == 4
    assert sorted(p.name for p in tmp_path.glob("*.png")) == [
        "python-cluster-sizes.png", "python-clusters.png", "python-crossings.png",
        "python-spanning.png"]


def test_plots_draw_on_the_axes_given():
    ax = plt.figure().add_subplot()
    torus = percolation.study(8, 50, seed=1, boundary="periodic", points=11)
    assert percolation.plot.spanning_curve(torus, ax=ax) is ax
    assert [line.get_label() for line in ax.get_lines()] == [
        "R_h", "R_e (either way)", "R_b (both ways)"]
    np_rows = ax.get_lines()[1].get_xydata()
    assert (np_rows[:, 1] == torus.R_e).all()
    labelled = percolation.labels(12, 1, 0, 0.5)
    image = percolation.plot.clusters(labelled).get_images()[0].get_array()
    assert ((image == 0) == (labelled < 0)).all()
    plt.close("all")
