"""graph_percolation: the command's run, every form a graph comes in, and its refusals."""

import json
import os
import subprocess

import numpy as np
import pytest
import scipy.sparse

import percolation

GRAPH = os.environ.get("PERCOLATION_GRAPH", "percolation-graph")
EDGES = np.array([[0, 1], [1, 2], [2, 0], [2, 3], [3, 4], [5, 6], [6, 6], [1, 0]])


def without_machine(document):
    document = dict(document)
    for key in ("threads", "seconds"):
        document.pop(key)
    graph = dict(document.pop("graph"))
    return document, {k: v for k, v in graph.items() if k not in ("source", "format", "bytes")}


@pytest.mark.parametrize("model, order", [("site", "uniform"), ("bond", "degree"),
                                          ("site", "adaptive-degree")])
def test_it_is_the_commands_run(tmp_path, model, order):
    listed = tmp_path / "graph.txt"
    listed.write_text("".join(f"{u} {v}\n" for u, v in EDGES))
    out = subprocess.run([GRAPH, str(listed), "40", "--seed", "3", "--model", model,
                          "--order", order, "--points", "6", "--json"],
                         check=True, capture_output=True, text=True)
    ours = percolation.graph_percolation(EDGES, 40, seed=3, model=model, order=order, points=6)
    assert without_machine(ours.to_dict()) == without_machine(json.loads(out.stdout))
    assert ours.self_loops_dropped == 1 and ours.repeated_edges_dropped == 1
    assert ours.edges == 6 and ours.nodes == 7


def test_every_form_of_a_graph_is_the_same_graph():
    matrix = scipy.sparse.coo_matrix((np.ones(len(EDGES)), (EDGES[:, 0], EDGES[:, 1])),
                                     shape=(7, 7))
    forms = [EDGES, EDGES.tolist(), matrix, matrix.tocsr(), (matrix + matrix.T).tocsr()]
    networkx = pytest.importorskip("networkx")
    forms.append(networkx.Graph([tuple(e) for e in EDGES]))
    results = [percolation.graph_percolation(f, 30, seed=2, points=5, model="bond")
               for f in forms]
    for r in results[1:]:
        np.testing.assert_array_equal(r.S, results[0].S)
        np.testing.assert_array_equal(r.chi_error, results[0].chi_error)


def test_isolated_nodes_and_scores():
    with_isolated = percolation.graph_percolation(EDGES, 10, nodes=10, seed=1, p=[1.0])
    assert with_isolated.nodes == 10 and with_isolated.S[0] == pytest.approx(5 / 10)
    # Scores: the highest removed first; node 2 holds the triangle and the tail together.
    scores = np.zeros(7)
    scores[2] = 1
    attacked = percolation.graph_percolation(EDGES, 5, order=scores, p=[6 / 7], seed=1)
    assert attacked.order == "scores" and attacked.S[0] == pytest.approx(2 / 7)


@pytest.mark.parametrize("call, error, says", [
    ("graph_percolation([[0, 1]], 0)", ValueError, "trials must be a whole number"),
    ("graph_percolation([[0, -1]], 5)", ValueError, "edges must join nodes from 0, not -1"),
    ("graph_percolation([[0, 1.5]], 5)", TypeError, "edges must be an (m, 2) array of ints"),
    ("graph_percolation([0, 1, 2], 5)", TypeError, "of shape (3,)"),
    ("graph_percolation('0 1', 5)", TypeError, "not str"),
    ("graph_percolation([[0, 1]], 5, nodes=1)", ValueError, "joins node 1, not one of the 1"),
    ("graph_percolation(np.zeros((0, 2), int), 5)", ValueError, "give nodes="),
    ("graph_percolation(np.zeros((0, 2), int), 5, nodes=3, model='bond')", ValueError,
     "no edge for bond percolation"),
    ("graph_percolation([[0, 1]], 5, order='betweenness')", ValueError,
     "order must be 'uniform', 'degree', 'adaptive-degree' or an array of scores"),
    ("graph_percolation([[0, 1]], 5, order=[1.0])", ValueError, "one score a node (2), not 1"),
    ("graph_percolation([[0, 1]], 5, model='bond', order='adaptive-degree')", ValueError,
     "it is for model='site'"),
    ("graph_percolation([[0, 1]], 5, p=[0.5], points=3)", ValueError, "do not go together"),
    ("graph_percolation([[0, 1]], 5, modle='bond')", TypeError, "did you mean 'model'?"),
    ("graph_percolation(scipy.sparse.eye(3, 4), 5)", ValueError, "square, not 3 x 4"),
])
def test_refusals(call, error, says):
    with pytest.raises(error) as raised:
        eval("percolation." + call)
    assert says in str(raised.value)
